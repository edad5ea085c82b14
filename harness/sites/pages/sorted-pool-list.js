// Turns `region` into a scrolled list of `count` rows, "Row 0" and so on, each with a button "Open", of which only those
// in view are shown. Like the views of some list components, its nodes form a pool that only grows: a row that comes
// into view takes a node that an earlier render freed, else a new one, and the nodes of the rows that left the view are
// freed once the render is done, hidden far above the list but kept in it, each with the row that it showed last. A
// while after the last scroll the list sorts its nodes by the row that each shows or showed last, so that where a shown
// row's node stands among its siblings depends on what the list showed before. With `spareOnSort`, each sort also
// puts a new hidden node before all the others, for a later scroll to take: the nodes shown at rest move down among
// their siblings at every sort.
//
// A press of "Open" sets the region's `data-picked` to the row's text.
window.mountSortedPoolList = (
  region,
  { count, rowHeight = 30, height = 300, sortAfter = 300, spareOnSort = false },
) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto", position: "relative" });
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const pool = [];
  const free = [];
  const shown = new Map();

  const newNode = () => {
    const node = content.appendChild(document.createElement("div"));
    node.className = "row";
    node.append(document.createElement("span"), document.createElement("button"));
    node.lastChild.textContent = "Open";
    pool.push(node);
    return node;
  };
  const nodeFor = () => (free.length > 0 ? free.shift() : newNode());
  const hide = (node) =>
    (node.style.cssText = "position: absolute; top: 0; visibility: hidden; transform: translateY(-9999px)");
  const sort = () => {
    if (spareOnSort) {
      const spare = newNode();
      spare.index = -1;
      hide(spare);
      free.push(spare);
    }
    content.append(...[...pool].sort((a, b) => a.index - b.index));
  };
  const render = () => {
    const first = Math.floor(region.scrollTop / rowHeight);
    const last = Math.min(count, Math.ceil((region.scrollTop + height) / rowHeight));
    const leaving = [...shown.keys()].filter((index) => index < first || index >= last);
    for (let index = first; index < last; index++) {
      if (shown.has(index)) continue;
      const node = nodeFor();
      node.index = index;
      node.firstChild.textContent = `Row ${index}`;
      node.style.cssText = `position: absolute; top: 0; height: ${rowHeight}px; transform: translateY(${index * rowHeight}px)`;
      shown.set(index, node);
    }
    for (const index of leaving) {
      const node = shown.get(index);
      shown.delete(index);
      hide(node);
      free.push(node);
    }
  };
  let pendingSort = null;
  region.addEventListener("scroll", () => {
    render();
    clearTimeout(pendingSort);
    pendingSort = setTimeout(sort, sortAfter);
  });
  content.addEventListener("click", (event) => {
    const row = event.target.closest(".row");
    if (row && event.target.closest("button")) region.dataset.picked = row.firstChild.textContent;
  });
  render();
};
