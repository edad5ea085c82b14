// Turns `region` into a scrolled list of `count` rows, "Row 0" and so on, drawn by a ring of row elements that stay in
// their places in the document. Which element of the ring draws a row moves on by one each time the list is scrolled
// to its end, as some grids' rings do after a visit near the end of their range: an element that drew a row at an
// offset draws another there once the list has been to its end.
window.mountShiftingRing = (region, { count, rowHeight = 30, height = 300 }) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto", position: "relative" });
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const ring = Array.from({ length: Math.ceil(height / rowHeight) + 2 }, () => {
    const row = content.appendChild(document.createElement("div"));
    row.className = "row";
    row.style.cssText = `position: absolute; left: 0; right: 0; height: ${rowHeight}px`;
    return row;
  });
  let shift = 0;
  const render = () => {
    const first = Math.floor(region.scrollTop / rowHeight);
    for (let at = 0; at < ring.length; at++) {
      const row = first + at;
      const element = ring[(row + shift) % ring.length];
      element.textContent = `Row ${row}`;
      element.style.top = `${row * rowHeight}px`;
    }
  };
  region.addEventListener("scroll", () => {
    if (region.scrollTop >= region.scrollHeight - region.clientHeight - 1) shift++;
    render();
  });
  render();
};
