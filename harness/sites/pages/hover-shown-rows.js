// Turns `region` into a list of `count` rows `rowHeight` px high that scrolls in a box `height` px high and keeps the
// row under the pointer wholly shown, as lists do that make the hovered option their active one: entering a row that
// the list's edge cuts scrolls the list just far enough to show it whole. A click on a row is noted in
// `region.chosen`.
window.mountHoverShownRows = (region, { count = 40, rowHeight = 28, height = 200 } = {}) => {
  region.chosen = [];
  const list = region.appendChild(document.createElement("ul"));
  list.setAttribute("role", "listbox");
  Object.assign(list.style, {
    position: "relative",
    height: `${height}px`,
    width: "200px",
    overflow: "auto",
    margin: 0,
    padding: 0,
    listStyle: "none",
  });
  for (let index = 0; index < count; index++) {
    const row = list.appendChild(document.createElement("li"));
    const name = `Row ${String(index).padStart(2, "0")}`;
    row.textContent = name;
    row.setAttribute("role", "option");
    Object.assign(row.style, { height: `${rowHeight}px`, lineHeight: `${rowHeight}px` });
    row.addEventListener("mouseenter", () => {
      const top = row.offsetTop;
      const bottom = top + row.offsetHeight;
      if (top < list.scrollTop) list.scrollTop = top;
      else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = bottom - list.clientHeight;
    });
    row.addEventListener("click", () => region.chosen.push(name));
  }
};
