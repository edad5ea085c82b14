// Spectrum's web components as their docs put them on a page, in a theme: a picker of 500 cities, an action menu, and
// a table of 1,000 orders that renders only the rows in view and reuses them as it scrolls, each row with a
// selection checkbox and an "Open" button that reads alike. `?open=picker` or `?open=menu` leaves that popup open,
// and `?row=N` scrolls the table to its Nth order. What the user chose or pressed is noted in `window.state`.
import "@spectrum-web-components/theme/sp-theme.js";
import "@spectrum-web-components/theme/theme-light.js";
import "@spectrum-web-components/theme/scale-medium.js";
import "@spectrum-web-components/picker/sp-picker.js";
import "@spectrum-web-components/menu/sp-menu.js";
import "@spectrum-web-components/menu/sp-menu-item.js";
import "@spectrum-web-components/action-menu/sp-action-menu.js";
import "@spectrum-web-components/table/elements.js";
import { element } from "./made-element.js";

const pad = (number) => String(number).padStart(3, "0");
const params = new URLSearchParams(location.search);
const state = (window.state = { picker: [], menu: [], pressed: [], selected: [] });
const ACTIONS = ["Rename", "Duplicate", "Move", "Share", "Archive", "Delete"];
const ORDERS = Array.from({ length: 1000 }, (_, index) => ({ id: index, name: `Order ${pad(index)}` }));

function mountPicker(root) {
  const picker = element("sp-picker", { id: "city", label: "Choose a city" });
  picker.setAttribute("aria-label", "City");
  for (let index = 0; index < 500; index++) {
    picker.append(element("sp-menu-item", { value: `c${pad(index)}`, textContent: `City ${pad(index)}` }));
  }
  picker.addEventListener("change", () => state.picker.push(picker.selectedItem?.textContent ?? picker.value));
  root.append(element("section", {}, element("h3", { textContent: "Delivery" }), picker));
  return picker;
}

function mountMenu(root) {
  const menu = element("sp-action-menu", { id: "actions", label: "Actions" });
  menu.append(element("span", { slot: "label", textContent: "Actions" }));
  for (const action of ACTIONS) menu.append(element("sp-menu-item", { value: action, textContent: action }));
  menu.addEventListener("change", () => state.menu.push(menu.value));
  root.append(element("section", {}, element("h3", { textContent: "Document" }), menu));
  return menu;
}

function mountTable(root) {
  const table = element("sp-table", { id: "orders", selects: "multiple", scroller: true });
  table.style.cssText = "height: 320px; width: 480px";
  table.setAttribute("scroller", "true");
  const head = element("sp-table-head", {});
  for (const title of ["Order", "Status", ""]) head.append(element("sp-table-head-cell", { textContent: title }));
  table.append(head);
  table.items = ORDERS;
  table.itemValue = (item) => item.name;
  table.itemLabel = (item) => `Select ${item.name}`;
  table.renderItem = (item, index) => {
    const open = element("button", { textContent: "Open" });
    open.addEventListener("click", () => state.pressed.push(`${item.name}: open`));
    return [
      element("sp-table-cell", { textContent: item.name }),
      element("sp-table-cell", { textContent: index % 3 ? "Shipped" : "Pending" }),
      element("sp-table-cell", {}, open),
    ];
  };
  table.addEventListener("change", () => (state.selected = [...table.selected]));
  root.append(element("section", {}, element("h3", { textContent: "Orders" }), table));
  return table;
}

const theme = element("sp-theme", { system: "spectrum", color: "light", scale: "medium" });
document.getElementById("root").append(theme);
const picker = mountPicker(theme);
const menu = mountMenu(theme);
const table = mountTable(theme);
await Promise.all([theme, picker, menu, table].map((each) => each.updateComplete));
await new Promise((resolve) => setTimeout(resolve, 300));
if (params.has("row")) table.scrollToIndex?.(Number(params.get("row")));
/** Opens a popup and waits for its overlay to say it has opened. */
const opened = (target) =>
  new Promise((resolve) => {
    target.addEventListener("sp-opened", resolve, { once: true });
    target.open = true;
  });
if (params.get("open") === "picker") await opened(picker);
if (params.get("open") === "menu") await opened(menu);
document.documentElement.dataset.ready = "";
