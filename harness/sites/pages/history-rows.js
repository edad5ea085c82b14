// Turns `list` into a scrolled list that mounts the rows in and near its view as it scrolls, each a node of its own
// placed by a transform, and unmounts those that leave it, as grids that virtualise their rows do. A row that comes
// into view is appended after those still mounted, so the rows stand among their siblings in the order in which the
// scrolling brought them, not in theirs: after a scroll down and back the rows at the top are new nodes, behind the
// rest. Each row takes clicks, which it reports in `list.dataset.clicked`; its cell fills it, so that every point on a
// row finds the same element, wherever a scan's points fall. With `remountAtTop`, the list mounts its rows anew, once,
// in the scroll that brings it back to its top for that many a time: new nodes, in their order. A count of returns, not
// a time, puts the remount at one point of a scan's moves on any load.
window.mountHistoryRows = (list, { count = 200, rowHeight = 40, height = 300, overscan = 3, remountAtTop } = {}) => {
  list.style.cssText = `position: relative; height: ${height}px; width: 400px; overflow: auto; font: 14px sans-serif`;
  const body = list.appendChild(document.createElement("div"));
  body.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const mounted = new Map();
  const rowOf = (index) => {
    const row = document.createElement("div");
    row.setAttribute("role", "row");
    row.style.cssText = `position: absolute; top: 0; left: 0; right: 0; height: ${rowHeight}px;
      transform: translateY(${index * rowHeight}px)`;
    const cell = row.appendChild(document.createElement("div"));
    cell.setAttribute("role", "gridcell");
    cell.style.cssText = "height: 100%; border-bottom: 1px solid #ddd; box-sizing: border-box";
    cell.textContent = `Row ${index}`;
    row.addEventListener("click", () => (list.dataset.clicked = cell.textContent));
    return row;
  };
  const render = () => {
    const first = Math.max(0, Math.floor(list.scrollTop / rowHeight) - overscan);
    const last = Math.min(count, Math.ceil((list.scrollTop + height) / rowHeight) + overscan);
    for (const [index, row] of mounted) {
      if (index < first || index >= last) {
        row.remove();
        mounted.delete(index);
      }
    }
    for (let index = first; index < last; index++) {
      if (!mounted.has(index)) mounted.set(index, body.appendChild(rowOf(index)));
    }
  };
  const remount = () => {
    for (const row of mounted.values()) row.remove();
    mounted.clear();
    render();
    list.dataset.remounted = "";
  };
  let returnsToTop = 0;
  let wasAtTop = true;
  list.addEventListener("scroll", () => {
    render();
    const isAtTop = list.scrollTop === 0;
    if (isAtTop && !wasAtTop && ++returnsToTop === remountAtTop) remount();
    wasAtTop = isAtTop;
  });
  render();
};
