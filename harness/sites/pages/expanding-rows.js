// Turns `region` into a plain scroller, `height` px high, of `count` rows "Row 0" and so on, 29 px high at first, which
// change their sizes as rows do that expand a note, tick a detail in and out or make room for a mark. The rows keep
// their nodes and their order: only their sizes change, and with their heights where the rows below stand.
//
// With `onTimer` each row changes on a timer of its own, every 300 to 500 ms: it pads itself more or less, or shows a
// second line or takes it away. With `foldsFirst` the first row stands 60 px high until the list's first scroll, and
// then folds to the height of the others. `narrows`, the index of a row, has that row give up a pixel of its width at
// each scroll, as a row does that makes room beside it for a mark: its size changes, and no other row moves.
window.mountExpandingRows = (
  region,
  { count = 40, height = 300, onTimer = false, foldsFirst = false, narrows = null } = {},
) => {
  Object.assign(region.style, { height: `${height}px`, width: "320px", overflowY: "auto", border: "1px solid #999" });
  const PADDING_PX = 5;
  const rows = [];
  for (let index = 0; index < count; index++) {
    const row = region.appendChild(document.createElement("div"));
    row.className = "row";
    Object.assign(row.style, {
      padding: `${PADDING_PX}px`,
      borderBottom: "1px solid #ddd",
      font: "16px/18px sans-serif",
    });
    row.append(`Row ${index}`);
    rows.push(row);
  }

  const detail = (row) => row.querySelector(".detail");
  const changes = [
    (row) => (row.style.padding = row.style.padding === `${PADDING_PX}px` ? `9px ${PADDING_PX}px` : `${PADDING_PX}px`),
    (row) => {
      if (detail(row)) return detail(row).remove();
      const line = row.appendChild(document.createElement("div"));
      line.className = "detail";
      line.textContent = "details";
    },
  ];
  if (onTimer) {
    rows.forEach((row, index) => setInterval(() => changes[index % changes.length](row), 300 + (index % 5) * 50));
  }

  if (foldsFirst) rows[0].style.paddingBottom = `${PADDING_PX + 31}px`;
  let narrowedBy = 0;
  region.addEventListener("scroll", () => {
    if (foldsFirst) rows[0].style.paddingBottom = `${PADDING_PX}px`;
    if (narrows !== null) rows[narrows].style.marginRight = `${++narrowedBy}px`;
  });
};
