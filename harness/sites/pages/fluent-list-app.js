// A React app of a details list of 2,000 orders, virtualised a page of rows at a time, each row with a selection
// checkbox, a name, a note of varying length that wraps and an "Open" link; and a dialog
// that lists the lines of an order in a list of its own, open from the start with `?dialog`.
import { createElement as h, useMemo, useState } from "react";
import { createRoot } from "react-dom/client";
import { DetailsList, DetailsListLayoutMode, Dialog, Link, List, ScrollablePane, Selection } from "@fluentui/react";

const query = new URLSearchParams(location.search);
const opened = (window.opened = []);
const ORDERS = Array.from({ length: 2000 }, (_, index) => ({
  key: String(index),
  name: `Order ${index}`,
  note: "A note on the order. ".repeat(1 + (index % 4)),
}));
const LINES = Array.from({ length: 300 }, (_, index) => `Line ${index}`);

const columns = [
  { key: "name", name: "Name", fieldName: "name", minWidth: 90, maxWidth: 110 },
  { key: "note", name: "Note", fieldName: "note", minWidth: 200, maxWidth: 260, isMultiline: true },
  {
    key: "open",
    name: "Action",
    minWidth: 60,
    onRender: (item) => h(Link, { onClick: () => opened.push(item.name) }, "Open"),
  },
];

function App() {
  const selection = useMemo(() => new Selection(), []);
  const [isOpen, setOpen] = useState(query.has("dialog"));
  return h(
    "main",
    null,
    h("button", { type: "button", onClick: () => setOpen(true) }, "Show lines"),
    h(
      "div",
      { style: { position: "relative", height: 420, width: 560 } },
      h(
        ScrollablePane,
        null,
        h(DetailsList, {
          items: ORDERS,
          columns,
          selection,
          layoutMode: DetailsListLayoutMode.fixedColumns,
          ariaLabelForGrid: "Orders",
        }),
      ),
    ),
    h(
      Dialog,
      { hidden: !isOpen, onDismiss: () => setOpen(false), dialogContentProps: { title: "Lines" } },
      h(
        "div",
        { style: { height: 240, overflow: "auto" }, "data-is-scrollable": true },
        h(List, {
          items: LINES,
          onRenderCell: (line) => h("div", { style: { padding: 6 } }, line, " ", h("button", null, "Remove")),
        }),
      ),
    ),
  );
}

createRoot(document.getElementById("root")).render(h(App));
setTimeout(() => (document.documentElement.dataset.ready = ""), 800);
