// Turns `region` into a scrolled table of `count` rows, "Row 0" and so on, each with a button "Open", of which it draws
// a block of `block` rows in a tall body. Like the scrollers of some table plugins, it draws the block anew only once
// the rows in view reach the edge of the block drawn, starting it `back` rows above the first row in view: so which row
// a drawn row shows at an offset depends on how the table got there, though its rows always stand in their order.
//
// A press of "Open" sets the region's `data-picked` to the row's text.
window.mountDrawnBlockTable = (region, { count, rowHeight = 30, height = 300, block = 30, back = 10 }) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto", position: "relative" });
  const body = region.appendChild(document.createElement("div"));
  body.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const table = body.appendChild(document.createElement("table"));
  table.style.cssText = "position: absolute; left: 0; border-spacing: 0";
  const rows = table.appendChild(document.createElement("tbody"));
  let start = -1;

  const draw = (first) => {
    start = Math.max(0, Math.min(first, count - block));
    table.style.top = `${start * rowHeight}px`;
    rows.replaceChildren();
    for (let index = start; index < start + block; index++) {
      const row = rows.insertRow();
      row.style.height = `${rowHeight}px`;
      row.insertCell().textContent = `Row ${index}`;
      const button = row.insertCell().appendChild(document.createElement("button"));
      button.textContent = "Open";
    }
  };
  const render = () => {
    const first = Math.floor(region.scrollTop / rowHeight);
    const last = Math.ceil((region.scrollTop + height) / rowHeight);
    if (first < start || last > start + block) draw(first - back);
  };
  region.addEventListener("scroll", render);
  rows.addEventListener("click", (event) => {
    if (event.target.closest("button")) region.dataset.picked = event.target.closest("tr").cells[0].textContent;
  });
  draw(0);
};
