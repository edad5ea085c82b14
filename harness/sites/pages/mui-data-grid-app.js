// A data grid of MUI X's community edition as its users put it on a page: a thousand orders in pages of a hundred rows
// and thirty columns, both virtualised in the grid's own scroller, checkbox selection, column headers with menus, a
// note and a status edited in their cells after a double click, and a Ship button in each row. What the page heard, in
// order, is in `window.heard`: a press on a row's button, a row's selection, a cell's new value. With `?menu=<field>`,
// the menu of that column's header is open from the start.
import { createElement as h, useEffect } from "react";
import { createRoot } from "react-dom/client";
import { DataGrid } from "@mui/x-data-grid";

const heard = (window.heard = []);
const STATUSES = ["New", "Packed", "Shipped", "Returned"];
const params = new URLSearchParams(location.search);
const count = Number(params.get("rows") ?? 1000);
const MONTHS = Array.from({ length: 24 }, (_, index) => `m${index + 1}`);

const rows = Array.from({ length: count }, (_, index) => ({
  id: index,
  name: `Order ${String(index).padStart(4, "0")}`,
  note: `Note ${index}`,
  status: STATUSES[index % STATUSES.length],
  ...Object.fromEntries(MONTHS.map((month, column) => [month, (index * 7 + column * 3) % 100])),
}));

const columns = [
  { field: "name", headerName: "Name", width: 120 },
  { field: "note", headerName: "Note", width: 160, editable: true },
  { field: "status", headerName: "Status", width: 120, editable: true, type: "singleSelect", valueOptions: STATUSES },
  {
    field: "ship",
    headerName: "Action",
    width: 100,
    sortable: false,
    renderCell: ({ row }) => h("button", { type: "button", onClick: () => heard.push(`Ship ${row.name}`) }, "Ship"),
  },
  ...MONTHS.map((month, index) => ({ field: month, headerName: `Month ${index + 1}`, width: 100, type: "number" })),
];

const processRowUpdate = (next, previous) => {
  for (const field of ["note", "status"]) {
    if (next[field] !== previous[field]) heard.push(`${next.name} ${field}: ${next[field]}`);
  }
  return next;
};

let selected = new Set();
const onRowSelectionModelChange = ({ ids }) => {
  for (const id of ids) if (!selected.has(id)) heard.push(`Selected ${rows[id].name}`);
  selected = new Set(ids);
};

function App() {
  useEffect(() => {
    // The header's menu opens as a person opens it, by its button, once the grid has laid out its header.
    setTimeout(() => {
      const field = params.get("menu");
      if (field) document.querySelector(`[data-field="${field}"] .MuiDataGrid-menuIconButton`)?.click();
      setTimeout(() => (document.documentElement.dataset.ready = ""), 300);
    }, 300);
  }, []);
  return h(
    "div",
    { style: { height: 460, width: 760 } },
    h(DataGrid, {
      rows,
      columns,
      checkboxSelection: true,
      disableRowSelectionOnClick: true,
      processRowUpdate,
      onRowSelectionModelChange,
      initialState: { pagination: { paginationModel: { pageSize: 100 } } },
      pageSizeOptions: [100],
      "aria-label": "Orders",
    }),
  );
}

createRoot(document.getElementById("root")).render(h(App));
