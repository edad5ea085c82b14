// Turns `region` into a list of `count` rows, "Row 0" and so on, of which only those in view are mounted. Like most
// virtual lists it uses the same few elements for all of them. With `cells`, each row holds two parts, each positioned
// within the row, "Row 0" and "Value 0": side by side as the cells of a grid ("side"), or one below the other
// ("stacked"); such a list mounts one row more than its view needs.
window.mountVirtualList = (region, { count, rowHeight = 50, height = 300, scrollTop = 0, cells = "" }) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto" });
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const mounted = Math.min(count, Math.ceil(height / rowHeight) + (cells ? 1 : 0));
  const rows = Array.from({ length: mounted }, () => document.createElement("div"));
  content.append(...rows);

  const render = () => {
    const first = Math.min(Math.floor(region.scrollTop / rowHeight), count - mounted);
    rows.forEach((row, offset) => {
      const index = first + offset;
      row.style.cssText = `position: absolute; top: ${index * rowHeight}px`;
      row.dataset.index = index;
      if (cells) {
        row.style.cssText += `; left: 0; right: 0; height: ${rowHeight}px`;
        const place = (at) => (cells === "side" ? `top: 0; left: ${at}` : `left: 0; top: ${at}`);
        const cell = (at, text) => `<div style="position: absolute; ${place(at)}">${text}</div>`;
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
