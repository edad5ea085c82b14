// Turns `region` into a scrolled list of `count` rows, "Row 0" and so on, each `rowHeight` high and mounted as it first
// comes into view. The rows are narrower than the block that holds them, which shows beside them. The block is as tall
// as the rows add up to, a row not yet measured counting as `estimate` high: as lists do that measure their rows away
// from the scroll, it takes the heights of the rows that came into view `measureAfter` ms after the last scroll, and
// only then grows to hold them. A list swept to its end and put back grows so a while after it is back.
window.mountLateSizedRows = (
  region,
  { count = 200, rowHeight = 40, estimate = 30, height = 300, measureAfter = 400 } = {},
) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto", width: "400px" });
  const block = region.appendChild(document.createElement("div"));
  Object.assign(block.style, { position: "relative", background: "#eef" });
  block.className = "rows";
  const measured = new Set();
  const seen = new Set();
  const mounted = new Map();
  let timer = null;
  const sizeBlock = () => {
    let total = 0;
    for (let index = 0; index < count; index++) total += measured.has(index) ? rowHeight : estimate;
    block.style.height = `${total}px`;
  };

  function render() {
    const first = Math.floor(region.scrollTop / rowHeight);
    const last = Math.min(count - 1, Math.floor((region.scrollTop + height - 1) / rowHeight));
    for (let index = first; index <= last; index++) {
      seen.add(index);
      if (mounted.has(index)) continue;
      const row = document.createElement("div");
      row.className = "row";
      Object.assign(row.style, {
        position: "absolute",
        top: `${index * rowHeight}px`,
        left: "0",
        width: "60%",
        height: `${rowHeight}px`,
        boxSizing: "border-box",
        borderBottom: "1px solid #ccc",
      });
      row.textContent = `Row ${index}`;
      mounted.set(index, block.appendChild(row));
    }
  }

  function measureLater() {
    clearTimeout(timer);
    timer = setTimeout(() => {
      for (const index of seen) measured.add(index);
      sizeBlock();
    }, measureAfter);
  }

  sizeBlock();
  render();
  for (const index of seen) measured.add(index);
  sizeBlock();
  region.addEventListener("scroll", () => {
    render();
    measureLater();
  });
};
