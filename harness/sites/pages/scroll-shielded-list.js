// Turns `list` into a scrolled list of `rows` rows, "Row 0" and so on, each with an "Open" button, that takes its rows
// out of hit testing while it is being scrolled, as virtual lists and grids do to keep scrolling smooth: every scroll
// sets `pointer-events: none` on the block that holds the rows, and `resumeAfter` ms after the last one it is lifted.
// Meanwhile a point on a row hits the list itself. A document's body is left as it stands, and its document scrolls it.
window.mountScrollShieldedList = (list, { rows = 200, resumeAfter = 300 } = {}) => {
  const isBody = list === list.ownerDocument.body;
  if (!isBody) list.style.cssText = "width: 360px; height: 240px; overflow: auto; font: 14px sans-serif";
  const block = list.appendChild(document.createElement("div"));
  for (let index = 0; index < rows; index++) {
    const row = block.appendChild(document.createElement("div"));
    row.style.cssText = "height: 30px; display: flex; gap: 8px; align-items: center";
    row.append(Object.assign(document.createElement("span"), { textContent: `Row ${index}` }));
    row.append(Object.assign(document.createElement("button"), { textContent: "Open" }));
  }
  let resume = null;
  (isBody ? list.ownerDocument : list).addEventListener("scroll", () => {
    block.style.pointerEvents = "none";
    clearTimeout(resume);
    resume = setTimeout(() => (block.style.pointerEvents = ""), resumeAfter);
  });
};
