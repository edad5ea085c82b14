// Turns `region` into a list of `count` rows, "Row 0" and so on, that keeps its rows in normal flow and mounts only
// those in view and `overscan` more on each side. Space stands in for the others, in the form that `spacer` names:
//
//   "elements"   empty elements with a height above and below the rows
//   "padding"    padding above and below the rows, on the element that holds them
//   "margin"     a margin above the first row and below the last
//   "transform"  a sizer as tall as all rows, and the rows' holder moved down it by a transform
//   "wrapper"    the same, with the holder absolutely positioned at the top of the sizer
//   "viewport"   padding on the rows' holder, inside an absolutely positioned box as tall as the view
//   "table"      rows of a table under a sticky head, with spacer rows of an empty cell
//   "grid"       rows shown as their contents, whose cells the pane's grid puts on its tracks for all rows, under
//                sticky head cells; the empty tracks are the spacer
//
// With `hiddenLabels`, each row also holds a label that only assistive technology shows, positioned out of the way as
// such labels are. Each render makes new elements for the rows, unless `reuse` has it give the same few elements new
// content; `deferred` has it render in the frame after a scroll instead of at once.
window.mountSpacerList = (region, options) => {
  const { count, spacer = "elements", hiddenLabels = false, reuse = false, deferred = false } = options;
  const { rowHeight = 30, height = 300, overscan = 3, scrollTop = 0 } = options;
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto" });
  const table = spacer === "table";
  const labels = document.head.appendChild(document.createElement("style"));
  labels.textContent = ".label { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0) }";
  const holder = document.createElement(table ? "tbody" : "div");
  if (table) {
    const grid = region.appendChild(document.createElement("table"));
    grid.style.borderSpacing = "0";
    grid.innerHTML = `<thead style="position: sticky; top: 0; background: white"><tr><th>Name</th><th>Value</th></tr></thead>`;
    grid.append(holder);
  } else if (spacer === "transform" || spacer === "wrapper") {
    const sizer = region.appendChild(document.createElement("div"));
    sizer.style.cssText = `position: relative; height: ${count * rowHeight}px`;
    sizer.append(holder);
    if (spacer === "wrapper") holder.style.cssText = "position: absolute; top: 0; left: 0; right: 0";
  } else if (spacer === "grid") {
    const tracks = `grid-template-rows: 40px repeat(${count}, ${rowHeight}px)`;
    region.style.cssText += `display: grid; grid-template-columns: 1fr 1fr; ${tracks}; align-content: start`;
    const head = '<div style="position: sticky; top: 0; background: white; grid-row-start: 1">';
    region.innerHTML = `<div role="row" style="display: contents">${head}Name</div>${head}Value</div></div>`;
  } else if (spacer === "viewport") {
    region.style.position = "relative";
    const viewport = region.appendChild(document.createElement("div"));
    viewport.style.cssText = "position: absolute; top: 0; width: 100%; height: 100%";
    viewport.append(holder);
  } else {
    region.append(holder);
    if (spacer === "margin") holder.style.display = "flow-root";
  }

  const pool = [];
  const makeRow = (index, offset) => {
    const row = reuse
      ? (pool[offset] ??= document.createElement(table ? "tr" : "div"))
      : document.createElement(table ? "tr" : "div");
    row.className = "row";
    row.style.cssText = `height: ${rowHeight}px`;
    row.innerHTML = table ? `<td>Row ${index}</td><td>${index * 7}</td>` : `<span>Row ${index}</span>`;
    if (spacer === "grid") {
      Object.assign(row, { role: "row", ariaRowIndex: `${index + 2}` });
      row.style.cssText = "display: contents";
      const cell = `<div style="grid-row-start: ${index + 2}">`;
      row.innerHTML = `${cell}Row ${index}</div>${cell}${index * 7}</div>`;
    }
    if (hiddenLabels) row.firstChild.insertAdjacentHTML("beforeend", `<span class="label">, row ${index}</span>`);
    return row;
  };
  const makeSpacer = (size) => {
    const element = document.createElement(table ? "tr" : "div");
    element.innerHTML = table ? `<td colspan="2" style="height: ${size}px; padding: 0"></td>` : "";
    if (!table) element.style.height = `${size}px`;
    return element;
  };

  const render = () => {
    const first = Math.max(0, Math.floor(region.scrollTop / rowHeight) - overscan);
    const end = Math.min(count, Math.ceil((region.scrollTop + height) / rowHeight) + overscan);
    const rows = Array.from({ length: end - first }, (_, offset) => makeRow(first + offset, offset));
    const above = first * rowHeight;
    const below = (count - end) * rowHeight;
    if (spacer === "grid") {
      region.replaceChildren(region.firstElementChild, ...rows);
      return;
    }
    if (spacer === "elements" || table) {
      holder.replaceChildren(makeSpacer(above), ...rows, makeSpacer(below));
      return;
    }
    holder.replaceChildren(...rows);
    if (spacer === "padding" || spacer === "viewport") holder.style.padding = `${above}px 0 ${below}px`;
    if (spacer === "transform" || spacer === "wrapper") holder.style.transform = `translateY(${above}px)`;
    if (spacer === "margin") {
      rows[0].style.marginTop = `${above}px`;
      rows.at(-1).style.marginBottom = `${below}px`;
    }
  };
  region.addEventListener("scroll", () => (deferred ? requestAnimationFrame(render) : render()));
  render();
  region.scrollTo({ top: scrollTop, behavior: "instant" });
  render();
};
