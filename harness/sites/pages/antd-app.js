// Ant Design's widgets as its docs put them on a page, each with enough items that it renders only those in view: a
// select of 500 cities in a virtual list, a table of 1,000 orders with virtual scroll whose rows each hold a note field
// and an "Edit" and a "Delete" button, a virtual tree of 50 regions of 20 offices, a tree select over the same tree,
// a cascader, a date picker, a dropdown menu and a dialog. `?view=` names one of "select", "table", "tree",
// "pickers" or "menus" to show it alone, and `?open=` one of "city", "office", "place", "date" or "actions" to show
// that popup open. What the user chose, typed or pressed is noted in `window.state`.
import { createElement as h, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { Button, Cascader, DatePicker, Dropdown, Input, Modal, Select, Table, Tree, TreeSelect } from "antd";

const pad = (number) => String(number).padStart(3, "0");
const params = new URLSearchParams(location.search);
const view = params.get("view");
const opened = params.get("open");
const state = (window.state = {
  city: [],
  office: [],
  place: [],
  date: [],
  actions: [],
  pressed: [],
  notes: {},
  tree: [],
});

const CITIES = Array.from({ length: 500 }, (_, index) => ({
  value: `city-${pad(index)}`,
  label: `City ${pad(index)}`,
}));
const ORDERS = Array.from({ length: 1000 }, (_, index) => ({
  key: index,
  order: `Order ${pad(index)}`,
  total: index * 3,
}));
const REGIONS = Array.from({ length: 50 }, (_, region) => ({
  key: `region-${region}`,
  value: `region-${region}`,
  title: `Region ${pad(region)}`,
  children: Array.from({ length: 20 }, (_, office) => ({
    key: `office-${region}-${office}`,
    value: `office-${region}-${office}`,
    title: `Office ${pad(region)}.${pad(office)}`,
  })),
}));
const PLACES = Array.from({ length: 30 }, (_, country) => ({
  value: `country-${country}`,
  label: `Country ${pad(country)}`,
  children: Array.from({ length: 40 }, (_, town) => ({
    value: `town-${country}-${town}`,
    label: `Town ${pad(country)}.${pad(town)}`,
  })),
}));

/** A popup's open state, open at first where `?open=` names it. */
function usePopup(name) {
  const [open, setOpen] = useState(opened === name);
  return { open, onOpenChange: setOpen };
}

function CitySelect() {
  const popup = usePopup("city");
  return h(
    "section",
    null,
    h("h3", null, "City"),
    h(Select, {
      ...popup,
      "aria-label": "City",
      showSearch: true,
      placeholder: "Choose a city",
      style: { width: 240 },
      options: CITIES,
      optionFilterProp: "label",
      onChange: (value) => state.city.push(CITIES.find((city) => city.value === value).label),
    }),
  );
}

function NoteField({ order }) {
  const [value, setValue] = useState("");
  return h(Input, {
    "aria-label": `Note for ${order.order}`,
    placeholder: "Note",
    size: "small",
    value,
    onChange: (event) => {
      setValue(event.target.value);
      state.notes[order.order] = event.target.value;
    },
  });
}

const COLUMNS = [
  { title: "Order", dataIndex: "order", width: 120 },
  { title: "Total", dataIndex: "total", width: 80 },
  { title: "Note", key: "note", width: 180, render: (_, order) => h(NoteField, { order }) },
  {
    title: "Actions",
    key: "actions",
    width: 160,
    render: (_, order) =>
      h(
        "span",
        null,
        h(Button, { size: "small", onClick: () => state.pressed.push(`${order.order}: edit`) }, "Edit"),
        h(
          Button,
          { size: "small", danger: true, onClick: () => state.pressed.push(`${order.order}: delete`) },
          "Delete",
        ),
      ),
  },
];

function OrdersTable() {
  return h(
    "section",
    null,
    h("h3", null, "Orders"),
    h(Table, {
      columns: COLUMNS,
      dataSource: ORDERS,
      virtual: true,
      pagination: false,
      scroll: { x: 560, y: 300 },
      style: { width: 600 },
      size: "small",
    }),
  );
}

function OfficeTree() {
  return h(
    "section",
    null,
    h("h3", null, "Offices"),
    h(Tree, {
      treeData: REGIONS,
      height: 300,
      style: { width: 280 },
      defaultExpandedKeys: ["region-0", "region-3"],
      onExpand: (_, { node, expanded }) => state.tree.push(`${node.title}: ${expanded ? "open" : "closed"}`),
      onSelect: (_, { node }) => state.tree.push(`${node.title}: selected`),
    }),
  );
}

function Pickers() {
  const office = usePopup("office");
  const place = usePopup("place");
  const date = usePopup("date");
  return h(
    "section",
    null,
    h("h3", null, "Pickers"),
    h(TreeSelect, {
      ...office,
      "aria-label": "Office",
      showSearch: true,
      placeholder: "Choose an office",
      style: { width: 240 },
      treeData: REGIONS,
      treeDefaultExpandedKeys: ["region-0", "region-2"],
      listHeight: 256,
      onChange: (value) => state.office.push(value),
    }),
    h("br"),
    h(Cascader, {
      ...place,
      "aria-label": "Place",
      placeholder: "Choose a place",
      style: { width: 240 },
      options: PLACES,
      onChange: (value) => state.place.push(value.join("/")),
    }),
    h("br"),
    h(DatePicker, {
      ...date,
      "aria-label": "Due date",
      placeholder: "Due date",
      onChange: (_, text) => state.date.push(text),
    }),
  );
}

const MENU = ["Rename", "Duplicate", "Archive", "Export", "Share"].map((label) => ({ key: label, label }));

function Menus() {
  const actions = usePopup("actions");
  const [dialog, setDialog] = useState(false);
  return h(
    "section",
    null,
    h("h3", null, "Menus"),
    h(
      Dropdown,
      {
        ...actions,
        trigger: ["click"],
        menu: { items: MENU, onClick: ({ key }) => state.actions.push(key) },
      },
      h(Button, null, "Actions"),
    ),
    h(Button, { onClick: () => setDialog(true) }, "Open dialog"),
    h(
      Modal,
      {
        open: dialog,
        title: "Confirm",
        onOk: () => (state.actions.push("dialog: ok"), setDialog(false)),
        onCancel: () => (state.actions.push("dialog: cancel"), setDialog(false)),
      },
      h("p", null, "Apply the changes?"),
    ),
  );
}

const VIEWS = { select: CitySelect, table: OrdersTable, tree: OfficeTree, pickers: Pickers, menus: Menus };

function App() {
  useEffect(() => {
    requestAnimationFrame(() => (document.documentElement.dataset.ready = ""));
  }, []);
  const shown = view ? [VIEWS[view]] : Object.values(VIEWS);
  return h("main", null, ...shown.map((component, index) => h(component, { key: index })));
}

createRoot(document.getElementById("root")).render(h(App));
