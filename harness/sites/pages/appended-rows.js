// Turns `region` into a scrolled list of rows, "Row 0" and so on, of which only those in view are mounted, each placed
// at its offset: a row that comes into view is appended at the end of the rows' parent and one that leaves is removed,
// so the rows stand among their siblings in the order in which they came into view, not in the rows' order. Each time
// the list is scrolled to its end it loads `more` rows, so a later pass over it ends on other offsets than the one
// before and leaves the rows at rest in another order. It arms its click handler on its first scroll.
window.mountAppendedRows = (region, { count = 200, more = 5, rowHeight = 30, height = 300 } = {}) => {
  Object.assign(region.style, {
    height: `${height}px`,
    overflowY: "auto",
    position: "relative",
    font: "14px sans-serif",
  });
  const content = region.appendChild(document.createElement("div"));
  content.style.position = "relative";
  const mounted = new Map();
  let loaded = count;

  const render = () => {
    if (region.scrollTop + height >= loaded * rowHeight - 1) loaded += more;
    content.style.height = `${loaded * rowHeight}px`;
    const first = Math.floor(region.scrollTop / rowHeight);
    const last = Math.min(loaded, Math.ceil((region.scrollTop + height) / rowHeight));
    for (const [index, row] of mounted) {
      if (index >= first && index < last) continue;
      row.remove();
      mounted.delete(index);
    }
    for (let index = first; index < last; index++) {
      if (mounted.has(index)) continue;
      const row = document.createElement("div");
      Object.assign(row.style, { position: "absolute", top: `${index * rowHeight}px`, height: `${rowHeight}px` });
      row.textContent = `Row ${index}`;
      content.append(row);
      mounted.set(index, row);
    }
  };
  const pick = ({ target }) => (region.dataset.picked = target.textContent);
  region.addEventListener("scroll", () => content.addEventListener("click", pick), { once: true });
  region.addEventListener("scroll", render);
  render();
};
