// Turns `region` into a list of `count` rows, "Row 0" and so on, of which only those in view are mounted. Like most
// virtual lists it uses the same few elements for all of them.
window.mountVirtualList = (region, { count, rowHeight = 50, height = 300, scrollTop = 0 }) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto" });
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const rows = Array.from({ length: Math.ceil(height / rowHeight) }, () => document.createElement("div"));
  content.append(...rows);

  const render = () => {
    const first = Math.floor(region.scrollTop / rowHeight);
    rows.forEach((row, offset) => {
      row.style.cssText = `position: absolute; top: ${(first + offset) * rowHeight}px`;
      row.dataset.index = first + offset;
      row.innerHTML = `<h3>Row ${first + offset}</h3>`;
      row.firstChild.style.margin = 0;
    });
  };
  region.addEventListener("scroll", render);
  region.scrollTo({ top: scrollTop, behavior: "instant" });
  render();
};
