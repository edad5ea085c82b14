// Virtualised views of two React libraries, one per page as `?view=` names it. `dialog`: a list of rows of varying
// height, measured as they render, in a modal dialog and resting at the row that `?start=` names. `grid`: a grid of
// 1,000 rows of three heights and 20 columns that renders only the cells near its view.
import { createElement as h, useEffect, useRef } from "react";
import { createRoot } from "react-dom/client";
import { Virtuoso } from "react-virtuoso";
import { Grid } from "react-virtualized";

const params = new URLSearchParams(location.search);
const COUNT = Number(params.get("count") ?? 1000);
const START = Number(params.get("start") ?? 501);

const lines = (index) => 1 + (index % 4);
const ready = () => {
  setTimeout(() => (document.documentElement.dataset.ready = ""), 300);
};

function Row({ index }) {
  return h(
    "div",
    { className: "row", style: { minHeight: 24 * lines(index) } },
    h("span", { className: "title" }, `Item ${index}`),
    h("button", null, "Open"),
    index % 3 === 0 ? h("p", null, `A note of ${lines(index)} lines about item ${index}.`) : null,
  );
}

function DialogList() {
  const dialog = useRef(null);
  useEffect(() => {
    dialog.current.showModal();
    ready();
  }, []);
  return h(
    "div",
    null,
    h("p", null, "Behind the dialog"),
    h("button", null, "Behind"),
    h(
      "dialog",
      { ref: dialog, style: { width: 520, position: "fixed", top: 100, left: 360, border: "2px solid", padding: 16 } },
      h("h2", null, "Pick an item"),
      h(Virtuoso, {
        className: "scroller",
        style: { height: 360 },
        totalCount: COUNT,
        initialTopMostItemIndex: START,
        itemContent: (index) => h(Row, { index }),
      }),
      h("button", { onClick: () => dialog.current.close() }, "Close"),
    ),
  );
}

function CellGrid() {
  useEffect(ready, []);
  return h(Grid, {
    width: 640,
    height: 360,
    columnCount: 20,
    columnWidth: 120,
    rowCount: COUNT,
    rowHeight: ({ index }) => 30 + (index % 3) * 10,
    cellRenderer: ({ key, style, rowIndex, columnIndex }) =>
      h(
        "div",
        { key, style, className: "cell" },
        columnIndex % 4 === 0 ? h("button", null, `R${rowIndex} C${columnIndex}`) : `R${rowIndex} C${columnIndex}`,
      ),
  });
}

const VIEWS = { dialog: DialogList, grid: CellGrid };
createRoot(document.getElementById("root")).render(h(VIEWS[params.get("view")]));
