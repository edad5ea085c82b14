// Turns `table` into a grid that scrolls both ways and mounts only the columns in view and the `overscan` columns
// scrolled past before them, as grids that render their columns lazily do: a header row that sticks to the top of the
// scrolled table, and `rows` rows, "R0C0" and so on, each holding its mounted cells in the columns' order. Every scroll
// builds the cells anew, so a cell found while the table was scrolled sideways is gone once it is back, and at the
// left edge, with no column before the first, a row holds fewer cells than it does further right.
//
// With `menus`, each header cell holds a menu button named by its column's letter, whose id is made anew with each
// cell, in the form that a framework gives the ids that its components ask it for as they mount.
window.mountOverscanColumns = (
  table,
  { columns = 24, rows = 40, width = 100, rowHeight = 30, overscan = 2, menus = false } = {},
) => {
  let mounted = 0;
  table.style.cssText = "position: relative; width: 500px; height: 240px; overflow: auto; font: 14px sans-serif";
  const header = table.appendChild(document.createElement("div"));
  header.style.cssText = `position: sticky; top: 0; z-index: 1; height: ${rowHeight}px; width: ${columns * width}px;
    background: white`;
  const body = table.appendChild(document.createElement("div"));
  body.style.cssText = `position: relative; width: ${columns * width}px`;
  const lines = Array.from({ length: rows }, () => {
    const line = body.appendChild(document.createElement("div"));
    line.style.cssText = `position: relative; height: ${rowHeight}px`;
    return line;
  });
  const cell = (role, text, column) => {
    const element = document.createElement("div");
    element.setAttribute("role", role);
    element.style.cssText = `position: absolute; top: 0; left: ${column * width}px; width: ${width}px`;
    element.textContent = text;
    return element;
  };
  const render = () => {
    const first = Math.max(0, Math.floor(table.scrollLeft / width) - overscan);
    const last = Math.min(columns, Math.ceil((table.scrollLeft + table.clientWidth) / width));
    const shown = Array.from({ length: last - first }, (_, index) => first + index);
    header.replaceChildren(
      ...shown.map((column) => {
        const headerCell = cell("columnheader", `Column ${column}`, column);
        if (menus) {
          const menu = headerCell.appendChild(document.createElement("button"));
          menu.id = `_r_${(mounted++).toString(32)}_`;
          menu.setAttribute("aria-label", `Menu of column ${String.fromCharCode(65 + (column % 26))}`);
          menu.textContent = "⋮";
        }
        return headerCell;
      }),
    );
    lines.forEach((line, row) =>
      line.replaceChildren(...shown.map((column) => cell("gridcell", `R${row}C${column}`, column))),
    );
  };
  table.addEventListener("scroll", render);
  render();
};
