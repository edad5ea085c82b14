// Turns `region` into a scrolled grid of `count` rows of `columns` cells, "R0C0" and so on, of which only the rows in
// and near view are mounted, each an element of cells placed by offset. After the rows stands an element as tall and
// as wide as the grid's content, which gives the grid its range and shows wherever no cell stands, as at the edge of
// its border. As a scheduler does on a busy page, the grid renders the rows of a new offset in a task posted at the
// frame after its scroll events, one for all of them: a reading taken at that frame sees the rows of the offset before.
// A click on a cell sets the region's `data-picked` to its text. As a framework that keys them by their places does,
// the grid keeps its row elements in order and gives them the rows of the range, so the path of the sizing element
// after them depends on how many rows the offset mounts.
window.mountTaskRenderedGrid = (
  region,
  { count = 1000, columns = 8, rowHeight = 36, columnWidth = 130, height = 300, width = 640, overscan = 3 } = {},
) => {
  Object.assign(region.style, {
    border: "1px solid #999",
    position: "relative",
    overflow: "auto",
    height: `${height}px`,
    width: `${width}px`,
  });
  region.setAttribute("role", "grid");
  const sizer = document.createElement("div");
  sizer.setAttribute("aria-hidden", "true");
  Object.assign(sizer.style, { height: `${count * rowHeight}px`, width: `${columns * columnWidth}px` });
  region.append(sizer);

  const render = () => {
    const first = Math.max(0, Math.floor(region.scrollTop / rowHeight) - overscan);
    const last = Math.min(count - 1, Math.ceil((region.scrollTop + height) / rowHeight) - 1 + overscan);
    const shown = last - first + 1;
    while (region.children.length - 1 > shown) region.children[region.children.length - 2].remove();
    while (region.children.length - 1 < shown) {
      const row = document.createElement("div");
      row.setAttribute("role", "row");
      for (let column = 0; column < columns; column++) {
        const cell = document.createElement("div");
        cell.setAttribute("role", "gridcell");
        Object.assign(cell.style, {
          position: "absolute",
          boxSizing: "border-box",
          left: "0",
          height: `${rowHeight}px`,
          width: `${columnWidth}px`,
          borderBottom: "1px solid #eee",
        });
        row.append(cell);
      }
      sizer.before(row);
    }
    for (let at = 0; at < shown; at++) {
      const index = first + at;
      const row = region.children[at];
      row.setAttribute("aria-rowindex", String(index + 1));
      [...row.children].forEach((cell, column) => {
        cell.textContent = `R${index}C${column}`;
        cell.style.transform = `translate(${column * columnWidth}px, ${index * rowHeight}px)`;
      });
    }
  };
  // One listener for every cell, as frameworks delegate their handlers to the root they render in.
  region.addEventListener("click", (event) => {
    const cell = event.target.closest?.("[role=gridcell]");
    if (cell) region.dataset.picked = cell.textContent;
  });
  const channel = new MessageChannel();
  let isPending = false;
  channel.port1.onmessage = () => ((isPending = false), render());
  const post = () => channel.port2.postMessage(null);
  region.addEventListener("scroll", () => isPending || ((isPending = true), requestAnimationFrame(post)));
  render();
};
