// A react-data-grid of orders as its users put it on a page: a thousand rows and thirty columns, both virtualised, a
// selection column and the order's name frozen at the start, a text editor on the note and a drop-down editor on the
// status, both opened by a double click or Enter, and a Ship button in each row. What the page heard, in order, is in
// `window.heard`: a press on a row's button, a row's selection, a cell's new value.
import { createElement as h, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { DataGrid, SelectColumn, renderTextEditor } from "react-data-grid";
import "react-data-grid/lib/styles.css";

const heard = (window.heard = []);
const STATUSES = ["New", "Packed", "Shipped", "Returned"];
const params = new URLSearchParams(location.search);
const count = Number(params.get("rows") ?? 1000);
const MONTHS = Array.from({ length: 24 }, (_, index) => `m${index + 1}`);

const initialRows = Array.from({ length: count }, (_, index) => ({
  id: index,
  name: `Order ${String(index).padStart(4, "0")}`,
  note: `Note ${index}`,
  status: STATUSES[index % STATUSES.length],
  ...Object.fromEntries(MONTHS.map((month, column) => [month, (index * 7 + column * 3) % 100])),
}));

function renderStatusEditor({ row, onRowChange }) {
  return h(
    "select",
    {
      className: "status-editor",
      "aria-label": "Status",
      autoFocus: true,
      value: row.status,
      onChange: (event) => onRowChange({ ...row, status: event.target.value }, true),
    },
    STATUSES.map((status) => h("option", { key: status, value: status }, status)),
  );
}

const columns = [
  SelectColumn,
  { key: "name", name: "Name", frozen: true, width: 120 },
  { key: "note", name: "Note", width: 160, renderEditCell: renderTextEditor },
  { key: "status", name: "Status", width: 110, renderEditCell: renderStatusEditor },
  {
    key: "ship",
    name: "Action",
    width: 90,
    renderCell: ({ row }) => h("button", { type: "button", onClick: () => heard.push(`Ship ${row.name}`) }, "Ship"),
  },
  ...MONTHS.map((month, index) => ({ key: month, name: `Month ${index + 1}`, width: 100 })),
];

function App() {
  const [rows, setRows] = useState(initialRows);
  const [selectedRows, setSelectedRows] = useState(() => new Set());
  useEffect(() => {
    requestAnimationFrame(() => (document.documentElement.dataset.ready = ""));
  }, []);
  const onRowsChange = (next, { indexes, column }) => {
    for (const index of indexes) heard.push(`${next[index].name} ${column.key}: ${next[index][column.key]}`);
    setRows(next);
  };
  const onSelectedRowsChange = (next) => {
    for (const id of next) if (!selectedRows.has(id)) heard.push(`Selected ${rows[id].name}`);
    setSelectedRows(next);
  };
  return h(DataGrid, {
    columns,
    rows,
    rowKeyGetter: (row) => row.id,
    onRowsChange,
    selectedRows,
    onSelectedRowsChange,
    "aria-label": "Orders",
    style: { height: 420, width: 760 },
  });
}

createRoot(document.getElementById("root")).render(h(App));
