// Turns `list` into a scrolled list that mounts the rows in and near its view as it scrolls, each a node of its own
// placed by a transform, and unmounts those that leave it, as grids that virtualise their rows do. A row that comes
// into view is appended after those still mounted, so the rows stand among their siblings in the order in which the
// scrolling brought them, not in theirs: after a scroll down and back the rows at the top are new nodes, behind the
// rest. Each row takes clicks, which it reports in `list.dataset.clicked`. With `remountAfter`, the list mounts its rows
// anew, once, when that many milliseconds have passed since it was first scrolled back to its top: new nodes, in their
// order.
window.mountHistoryRows = (list, { count = 200, rowHeight = 40, height = 300, overscan = 3, remountAfter } = {}) => {
  list.style.cssText = `position: relative; height: ${height}px; width: 400px; overflow: auto; font: 14px sans-serif`;
  const body = list.appendChild(document.createElement("div"));
  body.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const mounted = new Map();
  const rowOf = (index) => {
    const row = document.createElement("div");
    row.setAttribute("role", "row");
    row.style.cssText = `position: absolute; top: 0; left: 0; right: 0; height: ${rowHeight}px;
      transform: translateY(${index * rowHeight}px); border-bottom: 1px solid #ddd; box-sizing: border-box`;
    const cell = row.appendChild(document.createElement("div"));
    cell.setAttribute("role", "gridcell");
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
  let isRemountDue = remountAfter === undefined;
  list.addEventListener("scroll", () => {
    render();
    if (isRemountDue || list.scrollTop > 0) return;
    isRemountDue = true;
    setTimeout(remount, remountAfter);
  });
  render();
};
