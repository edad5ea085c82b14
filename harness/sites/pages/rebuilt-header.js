// Turns `table` into a wide table whose header shows only the columns in view, as grids that render their columns
// lazily do: `table.header` above a scrolled `table.body`, whose every scroll builds the header's cells anew, so the
// cells found before a scroll are gone after it and new ones stand in their places.
window.mountRebuiltHeader = (table, { columns = 40, width = 100, rows = 30 } = {}) => {
  table.style.cssText = "width: 500px; font: 14px sans-serif";
  const header = table.appendChild(document.createElement("div"));
  header.style.cssText = "position: relative; height: 30px; overflow: hidden";
  const body = table.appendChild(document.createElement("div"));
  body.style.cssText = "height: 200px; overflow: auto";
  const cells = body.appendChild(document.createElement("div"));
  cells.style.cssText = `width: ${columns * width}px`;
  for (let row = 0; row < rows; row++) {
    const line = cells.appendChild(document.createElement("div"));
    line.style.cssText = "height: 30px; white-space: nowrap";
    line.textContent = `Line ${row}`;
  }
  const render = () => {
    const first = Math.floor(body.scrollLeft / width);
    const shown = [];
    for (let column = first; column < Math.min(columns, first + Math.ceil(500 / width) + 1); column++) {
      const cell = document.createElement("div");
      cell.style.cssText = `position: absolute; top: 0; left: ${column * width - body.scrollLeft}px; width: ${width}px`;
      cell.setAttribute("role", "columnheader");
      cell.textContent = `Column ${column}`;
      shown.push(cell);
    }
    header.replaceChildren(...shown);
  };
  body.addEventListener("scroll", render);
  render();
};
