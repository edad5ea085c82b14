// Turns `region` into a scrolled list of `count` rows, "Row 0" and so on, of which only those in view (and `overscan`
// more at each end) are mounted. Like a list rendered keyed by each row's place among those shown, the element at a
// place among its siblings keeps its nodes and takes the row that now falls at that place: as the list scrolls, every
// element shows another row, and the first element always shows the first row in view, wherever that is.
//
// With `keys: "item"`, each row has an element of its own instead, made as the row comes into range and dropped as it
// leaves, in the order of the rows, as a list keyed by its items is: the element at each place among its siblings is
// another at each scroll, and shows another row.
//
// A click on a row sets the region's `data-picked` to that row's text.
window.mountPlaceKeyedRows = (region, { count, rowHeight = 30, height = 300, overscan = 2, keys = "place" }) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto", position: "relative" });
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;

  // The element of each row in range, by the row's index, where each row has its own.
  const mounted = new Map();
  const render = () => {
    const first = Math.max(0, Math.floor(region.scrollTop / rowHeight) - overscan);
    const last = Math.min(count, Math.ceil((region.scrollTop + height) / rowHeight) + overscan);
    if (keys === "item") {
      for (const index of mounted.keys()) if (index < first || index >= last) mounted.delete(index);
      const inRange = Array.from({ length: last - first }, (_, place) => {
        const index = first + place;
        if (!mounted.has(index)) mounted.set(index, Object.assign(document.createElement("div"), { className: "row" }));
        return mounted.get(index);
      });
      content.replaceChildren(...inRange);
    }
    while (content.childElementCount < last - first) {
      content.appendChild(document.createElement("div")).className = "row";
    }
    while (content.childElementCount > last - first) content.lastElementChild.remove();
    [...content.children].forEach((row, place) => {
      const index = first + place;
      row.textContent = `Row ${index}`;
      row.style.cssText = `position: absolute; left: 0; right: 0; top: ${index * rowHeight}px; height: ${rowHeight}px`;
    });
  };
  region.addEventListener("scroll", render);
  content.addEventListener("click", (event) => {
    const row = event.target.closest(".row");
    if (row) region.dataset.picked = row.textContent;
  });
  render();
};
