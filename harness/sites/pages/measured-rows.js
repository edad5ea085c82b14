// Turns `region` into a scrolled list of `count` rows, "Row 0" and so on, each with a long note, of which only those in
// and near view are mounted, each made anew when it comes into range. The rows stand in a block as tall as they add up
// to, with `room` below them where the block itself shows, each at the offset that the heights measured so far give it;
// a row not yet measured counts as `estimate` high. The rows before `tallFrom` are that high, the others `rowHeight`.
// As virtualizers that skip measuring while they are scrolled do, the list renders in the frame after a scroll and
// measures the rows that it rendered in the frame after that, unless it has been scrolled since; where a row above the
// view measured taller than estimated, it moves its scroll by as much, so that what is in view stays where it is. So a
// list that is scrolled on at every frame measures nothing, and one left at an offset corrects its own scroll there,
// once: a row is measured for good.
window.mountMeasuredRows = (
  region,
  { count = 200, estimate = 30, rowHeight = 50, tallFrom = 0, height = 300, overscan = 2, room = 40 } = {},
) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto" });
  const block = region.appendChild(document.createElement("div"));
  block.style.position = "relative";
  const note = "a note on the row that runs on past what the row shows, ".repeat(4);
  const sizes = new Map();
  const mounted = new Map();
  const sizeOf = (index) => sizes.get(index) ?? estimate;
  let scrolls = 0;
  let isPending = false;

  /** Where each row starts, as far as the list knows; sizes the block to hold them all. */
  function place() {
    const starts = [];
    let total = 0;
    for (let index = 0; index < count; index++) {
      starts.push(total);
      total += sizeOf(index);
    }
    block.style.height = `${total + room}px`;
    return starts;
  }

  function render() {
    const top = region.scrollTop;
    const starts = place();
    const shown = starts.findIndex((start, index) => start + sizeOf(index) > top);
    const after = starts.findIndex((start) => start >= top + height);
    const first = Math.max(0, shown - overscan);
    const last = Math.min(count, (after < 0 ? count : after) + overscan);
    for (const [index, row] of mounted) {
      if (index >= first && index < last) continue;
      row.remove();
      mounted.delete(index);
    }
    let before = null;
    for (let index = last - 1; index >= first; index--) {
      let row = mounted.get(index);
      if (!row) {
        row = document.createElement("div");
        row.className = "row";
        row.textContent = `Row ${index}: ${note}`;
        row.style.cssText = `position: absolute; left: 0; right: 0; height: ${index < tallFrom ? estimate : rowHeight}px; overflow: hidden`;
        block.insertBefore(row, before);
        mounted.set(index, row);
      }
      row.style.top = `${starts[index]}px`;
      before = row;
    }
  }

  function measure(seen) {
    if (scrolls !== seen) return;
    let shift = 0;
    let hasMeasured = false;
    for (const [index, row] of mounted) {
      if (sizes.has(index)) continue;
      const size = row.offsetHeight;
      const start = Number.parseFloat(row.style.top);
      if (start < region.scrollTop) shift += size - sizeOf(index);
      sizes.set(index, size);
      hasMeasured = true;
    }
    if (!hasMeasured) return;
    place();
    region.scrollTop += shift;
    render();
  }

  region.addEventListener("scroll", () => {
    scrolls++;
    if (isPending) return;
    isPending = true;
    requestAnimationFrame(() => {
      isPending = false;
      render();
      const seen = scrolls;
      requestAnimationFrame(() => measure(seen));
    });
  });
  render();
  requestAnimationFrame(() => measure(scrolls));
};
