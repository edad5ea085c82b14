// Turns `region` into a list of `count` rows, "Row 0" and so on, of which only those in view are mounted. Like most
// virtual lists it uses the same few elements for all of them. With `cells`, each row is a grid row of two cells, each
// positioned within the row, "Row 0" and "Value 0".
window.mountVirtualList = (region, { count, rowHeight = 50, height = 300, scrollTop = 0, cells = false }) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto" });
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const rows = Array.from({ length: Math.ceil(height / rowHeight) }, () => document.createElement("div"));
  content.append(...rows);

  const render = () => {
    const first = Math.floor(region.scrollTop / rowHeight);
    rows.forEach((row, offset) => {
      const index = first + offset;
      row.style.cssText = `position: absolute; top: ${index * rowHeight}px`;
      row.dataset.index = index;
      if (cells) {
        row.style.cssText += `; left: 0; right: 0; height: ${rowHeight}px`;
        const cell = (left, text) => `<div style="position: absolute; top: 0; left: ${left}">${text}</div>`;
        row.innerHTML = cell("0", `Row ${index}`) + cell("50%", `Value ${index}`);
        return;
      }
      row.innerHTML = `<h3>Row ${index}</h3>`;
      row.firstChild.style.margin = 0;
    });
  };
  region.addEventListener("scroll", render);
  region.scrollTo({ top: scrollTop, behavior: "instant" });
  render();
};
