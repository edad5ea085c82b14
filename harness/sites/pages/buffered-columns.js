// Turns `grid` into a grid of `rows` orders that scrolls sideways and mounts only the month columns in view and a
// buffer of columns beyond its right edge, as grids that render their columns lazily do. The buffer is narrower after a
// scroll to the left than after one to the right, until the grid widens it again `settleMs` after the last scroll, so
// that at one offset a row holds more or fewer cells by the way the grid got there and by how long ago. Each row holds
// its order's name and a Ship button, which stay at its left, and its month cells. `window.heard` lists the orders
// shipped, as "Ship Order 3".
window.mountBufferedColumns = (grid, { rows = 6, columns = 24, width = 100, rowHeight = 30, settleMs = 400 } = {}) => {
  const headWidth = 200;
  grid.style.cssText = "position: relative; width: 500px; overflow: auto; font: 14px sans-serif";
  const body = grid.appendChild(document.createElement("div"));
  body.style.cssText = `position: relative; width: ${headWidth + columns * width}px; height: ${rows * rowHeight}px`;
  window.heard = [];
  const lines = Array.from({ length: rows }, (_, row) => {
    const line = body.appendChild(document.createElement("div"));
    line.setAttribute("role", "row");
    line.style.cssText = `position: absolute; top: ${row * rowHeight}px; left: 0; right: 0; height: ${rowHeight}px`;
    return line;
  });
  const headOf = (row) => {
    const head = document.createElement("div");
    head.style.cssText = `position: sticky; left: 0; z-index: 1; width: ${headWidth}px; height: 100%;
      display: flex; gap: 8px; align-items: center; background: white`;
    head.innerHTML = `<span>Order ${row}</span><button>Ship</button>`;
    head.querySelector("button").addEventListener("click", () => window.heard.push(`Ship Order ${row}`));
    return head;
  };
  const cellOf = (row, column) => {
    const cell = document.createElement("div");
    cell.setAttribute("role", "gridcell");
    cell.style.cssText = `position: absolute; top: 0; left: ${headWidth + column * width}px; width: ${width}px`;
    cell.textContent = String(row * 100 + column);
    return cell;
  };
  let lastLeft = 0;
  let buffer = 3;
  const render = () => {
    const left = grid.scrollLeft;
    if (left !== lastLeft) buffer = left < lastLeft ? 1 : 3;
    lastLeft = left;
    const first = Math.floor(left / width);
    const last = Math.min(columns, Math.ceil((left + grid.clientWidth - headWidth) / width) + buffer);
    lines.forEach((line, row) => {
      const cells = Array.from({ length: last - first }, (_, index) => cellOf(row, first + index));
      line.replaceChildren(headOf(row), ...cells);
    });
  };
  let settling = null;
  grid.addEventListener("scroll", () => {
    render();
    clearTimeout(settling);
    settling = setTimeout(() => {
      buffer = 3;
      render();
    }, settleMs);
  });
  render();
};
