// Turns `region` into a list of `count` rows, "Row 0" and so on, of which only those in view are mounted. Like most
// virtual lists it uses the same few elements for all of them. With `cells`, each row holds two parts, each positioned
// within the row, "Row 0" and "Value 0": side by side as the cells of a grid ("side"), or one below the other
// ("stacked"); such a list mounts one row more than its view needs. With `components` "open" or "closed", each row is
// an <x-row> component that shows its text in a shadow root of that mode, and holds no text of its own.
window.mountVirtualList = (region, { count, rowHeight = 50, height = 300, scrollTop = 0, cells = "", components }) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto" });
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const mounted = Math.min(count, Math.ceil(height / rowHeight) + (cells ? 1 : 0));
  const rows = Array.from({ length: mounted }, () => document.createElement(components ? "x-row" : "div"));
  const shown = new Map(rows.map((row) => [row, components ? row.attachShadow({ mode: components }) : row]));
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
        shown.get(row).innerHTML = cell("0", `Row ${index}`) + cell("50%", `Value ${index}`);
        return;
      }
      shown.get(row).innerHTML = `<h3 style="margin: 0">Row ${index}</h3>`;
    });
  };
  region.addEventListener("scroll", render);
  region.scrollTo({ top: scrollTop, behavior: "instant" });
  render();
};
