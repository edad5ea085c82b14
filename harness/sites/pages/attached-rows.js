// Turns `region` into a list of `count` rows, "Row 0" and so on, that keeps an element for each row once it has shown
// it and attaches only the rows in view and `overscan` more on each side, in normal flow between two spacers: a row's
// element stays the same while it moves among its siblings as the list is scrolled. Each row holds its name and
// `marks` boxes without text, a narrow bar standing in the middle of each, as the icons of a table's cells do.
window.mountAttachedRows = (region, options = {}) => {
  const { count = 500, rowHeight = 29, height = 300, overscan = 10, marks = 6 } = options;
  // As virtual lists do, it keeps the browser from moving the offset to hold a row in place while it renders.
  Object.assign(region.style, { height: `${height}px`, width: "460px", overflowY: "auto", overflowAnchor: "none" });
  const [above, holder, below] = ["div", "div", "div"].map((tag) => region.appendChild(document.createElement(tag)));
  const mark =
    '<div class="mark" style="width: 50px; height: 100%; display: flex; align-items: center; justify-content: center">' +
    '<svg width="14" height="14" viewBox="0 0 14 14"><rect x="4" width="6" height="14" fill="teal"></rect></svg></div>';
  const elements = new Map();
  const rowElement = (index) => {
    if (elements.has(index)) return elements.get(index);
    const row = document.createElement("div");
    row.className = "row";
    row.style.cssText = `display: flex; align-items: center; height: ${rowHeight}px`;
    row.innerHTML = `<span style="width: 120px">Row ${index}</span>${mark.repeat(marks)}`;
    elements.set(index, row);
    return row;
  };
  const render = () => {
    const first = Math.max(0, Math.floor(region.scrollTop / rowHeight) - overscan);
    const last = Math.min(count, Math.ceil((region.scrollTop + height) / rowHeight) + overscan);
    above.style.height = `${first * rowHeight}px`;
    below.style.height = `${(count - last) * rowHeight}px`;
    holder.replaceChildren(...Array.from({ length: last - first }, (_, offset) => rowElement(first + offset)));
  };
  region.addEventListener("scroll", render);
  render();
};
