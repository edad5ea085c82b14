// A Vue app of three lists that reuse their views as they scroll: a list of fixed rows that moves each view into place
// with a transform, a list of rows of varying heights that measures each as it renders, and a grid of cards three to a
// row. Each row has an "Open" button; what was pressed is kept on `window.app.pressed`. `?at=<index>` scrolls the lists
// to that item before the page says it is ready; `?only=fixed`, `varying` or `cards` shows that list alone, the others
// giving way to empty boxes of their size.
import { createApp, h } from "vue";
import { DynamicScroller, DynamicScrollerItem, RecycleScroller } from "vue-virtual-scroller";
import "vue-virtual-scroller/dist/vue-virtual-scroller.css";

const params = new URLSearchParams(location.search);
const AT = Number(params.get("at") ?? 0);
const ONLY = params.get("only");
const shown = (name) => !ONLY || ONLY === name;
const pressed = [];
window.app = { pressed };

const items = Array.from({ length: 1000 }, (_, index) => ({
  id: index,
  name: `Item ${String(index).padStart(4, "0")}`,
  note: "word ".repeat(index % 7 === 0 ? 30 : (index % 5) * 3),
}));
const open = (item) => pressed.push(`Open ${item.name}`);
const row = (item) => [
  h("span", { class: "name" }, item.name),
  h("button", { type: "button", onClick: () => open(item) }, "Open"),
];

const App = {
  mounted() {
    if (AT > 0) {
      this.$refs.fixed?.scrollToItem(AT);
      this.$refs.varying?.scrollToItem(AT);
      this.$refs.grid?.scrollToItem(Math.floor(AT / 3));
    }
    setTimeout(() => (document.documentElement.dataset.ready = ""), 500);
  },
  render() {
    return h("div", { class: "lists" }, [
      h("h2", null, "Fixed rows"),
      !shown("fixed")
        ? h("div", { class: "scroller" })
        : h(
            RecycleScroller,
            { ref: "fixed", class: "scroller fixed", items, itemSize: 40, keyField: "id" },
            { default: ({ item }) => h("div", { class: "row" }, row(item)) },
          ),
      h("h2", null, "Rows of varying heights"),
      !shown("varying")
        ? h("div", { class: "scroller" })
        : h(
            DynamicScroller,
            { ref: "varying", class: "scroller varying", items, minItemSize: 40, keyField: "id" },
            {
              default: ({ item, index, active }) =>
                h(
                  DynamicScrollerItem,
                  { item, active, sizeDependencies: [item.note], dataIndex: index },
                  {
                    default: () =>
                      h("div", { class: "row tall" }, [...row(item), h("p", { class: "note" }, item.note)]),
                  },
                ),
            },
          ),
      h("h2", null, "Cards"),
      !shown("cards")
        ? h("div", { class: "scroller" })
        : h(
            RecycleScroller,
            {
              ref: "grid",
              class: "scroller cards",
              items,
              itemSize: 80,
              gridItems: 3,
              itemSecondarySize: 150,
              keyField: "id",
            },
            { default: ({ item }) => h("div", { class: "card" }, row(item)) },
          ),
    ]);
  },
};

createApp(App).mount("#root");
