// A list that places its rows by the heights that it has measured, and each row not measured yet at their average, so
// that measuring rows anywhere moves the rows below those not measured: at one offset it shows other rows once the scan
// has been through it. It measures the rows that it renders once it has not been scrolled for `idleMs`, and renders an
// element for each row in range, keyed by the row, made when the row comes into range and dropped when it leaves: a
// row shown again after a visit elsewhere is a new element, in another place among its siblings. Every third row holds
// a note. It rests at `start`.
window.mountEstimatedRowsList = (
  list,
  { count = 1000, start = 500, estimate = 50, height = 360, overscan = 3, idleMs = 40 } = {},
) => {
  const lines = (index) => 1 + (index % 4);
  list.style.cssText = `height:${height}px;width:480px;overflow:auto;position:relative;border:1px solid #999`;
  const spacer = document.createElement("div");
  spacer.style.position = "relative";
  const block = document.createElement("div");
  block.style.cssText = "position:absolute;left:0;right:0";
  spacer.append(block);
  list.append(spacer);
  const heights = new Map();
  // A row not measured yet is estimated as tall as the rows measured so far are on average.
  let measured = 0;
  const heightOf = (index) => heights.get(index) ?? (heights.size ? measured / heights.size : estimate);
  const offsetOf = (index) => {
    let offset = 0;
    for (let at = 0; at < index; at++) offset += heightOf(at);
    return offset;
  };
  const rows = new Map();
  const rowOf = (index) => {
    const row = document.createElement("div");
    row.className = "row";
    row.style.minHeight = `${24 * lines(index)}px`;
    row.append(
      Object.assign(document.createElement("span"), { textContent: `Item ${index}` }),
      Object.assign(document.createElement("button"), { textContent: "Open" }),
    );
    if (index % 3 === 0) {
      row.append(Object.assign(document.createElement("p"), { textContent: `A note about item ${index}.` }));
    }
    return row;
  };
  const render = () => {
    let first = 0;
    let top = 0;
    while (first < count - 1 && top + heightOf(first) <= list.scrollTop) top += heightOf(first++);
    // Rows just above the view are rendered too, and measured with those in view.
    for (let above = 0; above < overscan && first > 0; above++) top -= heightOf(--first);
    const wanted = [];
    for (let index = first, bottom = top; index < count && bottom < list.scrollTop + height; index++) {
      wanted.push(index);
      bottom += heightOf(index);
    }
    for (const [index, row] of rows) if (!wanted.includes(index)) (row.remove(), rows.delete(index));
    for (const index of wanted) if (!rows.has(index)) rows.set(index, rowOf(index));
    block.replaceChildren(...wanted.map((index) => rows.get(index)));
    block.style.top = `${top}px`;
    spacer.style.height = `${offsetOf(count)}px`;
  };
  let idle = 0;
  const measure = () => {
    let changed = false;
    for (const [index, row] of rows) {
      if (heights.has(index)) continue;
      changed = true;
      heights.set(index, row.offsetHeight);
      measured += row.offsetHeight;
    }
    if (changed) render();
  };
  list.addEventListener("scroll", () => {
    render();
    clearTimeout(idle);
    idle = setTimeout(measure, idleMs);
  });
  render();
  list.scrollTop = offsetOf(start);
  render();
  measure();
};
