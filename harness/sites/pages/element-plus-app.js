// Element Plus as its docs put it on a page, a view at a time (`?view=`): `select`, a virtualised select of 500 cities
// and a filterable one; `table`, a virtualised table of 1,000 orders, each with a note field, a status edited in place
// and a Ship button, `?at=<row>` resting at that row; `dialog`, that table in an open dialog; `tree`, a virtualised
// tree of 100 regions of 10 towns each; `pickers`, a cascader, a date picker, two dropdown menus and an autocomplete.
// `?open=<name>` opens that widget's popup once the page has rendered (`city`, `cascader`, `date`, `menu`). What the
// user did is noted in `window.state`; `window.app` changes what the page shows, as its data would.
import { createApp, h, ref } from "vue";
import {
  ElAutocomplete,
  ElButton,
  ElCascader,
  ElDatePicker,
  ElDialog,
  ElDropdown,
  ElDropdownItem,
  ElDropdownMenu,
  ElInput,
  ElSelectV2,
  ElTableV2,
  ElTreeV2,
} from "element-plus";
import "element-plus/dist/index.css";

const params = new URLSearchParams(location.search);
const VIEW = params.get("view") ?? "select";
const OPEN = params.get("open");
const AT = Number(params.get("at") ?? 0);
const pad = (number, width = 3) => String(number).padStart(width, "0");
const state = (window.state = {
  city: [],
  team: [],
  pressed: [],
  notes: {},
  statuses: {},
  tree: [],
  place: [],
  date: [],
  menu: [],
  fruit: [],
});

const CITIES = Array.from({ length: 500 }, (_, index) => ({ value: `c${pad(index)}`, label: `City ${pad(index)}` }));
// What the page may change under the user: the cities offered, the orders listed and the regions open.
const cities = ref(CITIES);
const orders = ref(Array.from({ length: 1000 }, (_, index) => ({ id: index, name: `Order ${pad(index, 4)}` })));
const expandedRegions = ["r000", "r002"];
const tree = ref();
window.app = {
  dropCity: (index) => (cities.value = cities.value.toSpliced(index, 1)),
  insertOrder: (index, name) => (orders.value = orders.value.toSpliced(index, 0, { id: -orders.value.length, name })),
  showRegions: (keys) => tree.value.setExpandedKeys(keys),
};

function selectView() {
  const city = ref("");
  const team = ref("");
  return () =>
    h("main", null, [
      h("label", { for: "city" }, "City"),
      h(ElSelectV2, {
        id: "city",
        modelValue: city.value,
        options: cities.value,
        placeholder: "Pick a city",
        style: "width: 240px",
        "onUpdate:modelValue": (value) => {
          city.value = value;
          state.city.push(cities.value.find((option) => option.value === value)?.label);
        },
      }),
      h("label", { for: "team" }, "Team"),
      h(ElSelectV2, {
        id: "team",
        modelValue: team.value,
        options: CITIES.map(({ value, label }) => ({ value, label: label.replace("City", "Team") })),
        filterable: true,
        placeholder: "Find a team",
        style: "width: 240px",
        "onUpdate:modelValue": (value) => {
          team.value = value;
          state.team.push(value);
        },
      }),
    ]);
}

function tableView() {
  const notes = ref({});
  const statuses = ref({});
  const editing = ref(null);
  const columns = [
    { key: "name", dataKey: "name", title: "Order", width: 160 },
    {
      key: "note",
      title: "Note",
      width: 260,
      cellRenderer: ({ rowData }) =>
        h(ElInput, {
          modelValue: notes.value[rowData.name] ?? "",
          placeholder: `Note for ${rowData.name}`,
          "onUpdate:modelValue": (value) => {
            notes.value = { ...notes.value, [rowData.name]: value };
            state.notes[rowData.name] = value;
          },
        }),
    },
    // As the docs' editable cell has it: a click on the text puts a field in its place, which a blur takes away.
    {
      key: "status",
      title: "Status",
      width: 160,
      cellRenderer: ({ rowData }) =>
        editing.value === rowData.id
          ? h(ElInput, {
              modelValue: statuses.value[rowData.name] ?? "",
              onVnodeMounted: ({ component }) => component.exposed.focus(),
              onBlur: () => (editing.value = null),
              "onUpdate:modelValue": (value) => {
                statuses.value = { ...statuses.value, [rowData.name]: value };
                state.statuses[rowData.name] = value;
              },
            })
          : h(
              "div",
              { class: "status", onClick: () => (editing.value = rowData.id) },
              statuses.value[rowData.name] ?? `Status ${rowData.name.slice(6)}`,
            ),
    },
    {
      key: "ship",
      title: "Action",
      width: 140,
      cellRenderer: ({ rowData }) =>
        h(ElButton, { size: "small", onClick: () => state.pressed.push(`Ship ${rowData.name}`) }, () => "Ship"),
    },
  ];
  const table = ref();
  if (AT > 0) setTimeout(() => table.value.scrollToRow(AT, "start"));
  const orderTable = () =>
    h(ElTableV2, { ref: table, columns, data: orders.value, width: 760, height: 400, rowKey: "id" });
  if (VIEW !== "dialog") return () => h("main", null, [orderTable()]);
  return () =>
    h("main", null, [
      h(ElDialog, { modelValue: true, title: "Orders to ship", width: 800, appendToBody: true }, () => orderTable()),
    ]);
}

const REGIONS = Array.from({ length: 100 }, (_, region) => ({
  id: `r${pad(region)}`,
  label: `Region ${pad(region)}`,
  children: Array.from({ length: 10 }, (_, town) => ({
    id: `r${pad(region)}-${town}`,
    label: `Town ${pad(region)}-${town}`,
  })),
}));

function treeView() {
  return () =>
    h("main", null, [
      h(ElTreeV2, {
        ref: tree,
        data: REGIONS,
        height: 400,
        style: "width: 360px",
        defaultExpandedKeys: expandedRegions,
        onNodeClick: (data) => state.tree.push(`click ${data.label}`),
        onNodeExpand: (data) => state.tree.push(`expand ${data.label}`),
        onNodeCollapse: (data) => state.tree.push(`collapse ${data.label}`),
      }),
    ]);
}

const PLACES = ["North", "South", "East", "West"].map((side) => ({
  value: side.toLowerCase(),
  label: side,
  children: Array.from({ length: 30 }, (_, index) => ({
    value: `${side.toLowerCase()}-${index}`,
    label: `${side} ${pad(index, 2)}`,
  })),
}));
const FRUITS = ["Apple", "Apricot", "Banana", "Blackberry", "Blueberry", "Cherry", "Grape", "Lemon", "Mango"];

function pickersView() {
  const place = ref([]);
  const date = ref("");
  const fruit = ref("");
  return () =>
    h("main", null, [
      h("label", { for: "place" }, "Place"),
      h(ElCascader, {
        id: "place",
        modelValue: place.value,
        options: PLACES,
        placeholder: "Pick a place",
        "onUpdate:modelValue": (value) => {
          place.value = value;
          state.place.push(value.join("/"));
        },
      }),
      h("label", { for: "date" }, "Due"),
      h(ElDatePicker, {
        id: "date",
        modelValue: date.value,
        type: "date",
        placeholder: "Pick a day",
        valueFormat: "YYYY-MM-DD",
        defaultValue: new Date(2026, 5, 1),
        "onUpdate:modelValue": (value) => {
          date.value = value;
          state.date.push(value);
        },
      }),
      h(
        ElDropdown,
        { trigger: "click", onCommand: (command) => state.menu.push(command) },
        {
          default: () => h(ElButton, null, () => "Actions"),
          dropdown: () =>
            h(ElDropdownMenu, null, () =>
              ["Rename", "Duplicate", "Archive", "Delete"].map((item) =>
                h(ElDropdownItem, { command: item }, () => item),
              ),
            ),
        },
      ),
      // As the docs' first example has it: opened by the pointer over its trigger.
      h(
        ElDropdown,
        { onCommand: (command) => state.menu.push(command) },
        {
          default: () => h("span", { class: "el-dropdown-link" }, "More"),
          dropdown: () =>
            h(ElDropdownMenu, null, () =>
              ["Export", "Print", "Share"].map((item) => h(ElDropdownItem, { command: item }, () => item)),
            ),
        },
      ),
      h("label", { for: "fruit" }, "Fruit"),
      h(ElAutocomplete, {
        id: "fruit",
        modelValue: fruit.value,
        placeholder: "Type a fruit",
        fetchSuggestions: (query, done) =>
          done(FRUITS.filter((name) => name.toLowerCase().startsWith(query.toLowerCase())).map((value) => ({ value }))),
        "onUpdate:modelValue": (value) => (fruit.value = value),
        onSelect: (item) => state.fruit.push(item.value),
      }),
    ]);
}

const VIEWS = { select: selectView, table: tableView, dialog: tableView, tree: treeView, pickers: pickersView };
const OPENERS = {
  city: ".el-select__wrapper",
  cascader: ".el-cascader",
  date: ".el-date-editor .el-input__wrapper",
  menu: ".el-dropdown button",
};

createApp({ setup: VIEWS[VIEW] }).mount("#root");
// Opened as a user opens it, once the widgets have wired up their triggers.
setTimeout(() => {
  if (OPENERS[OPEN]) document.querySelector(OPENERS[OPEN]).click();
  setTimeout(() => (document.documentElement.dataset.ready = ""), 500);
}, 100);
