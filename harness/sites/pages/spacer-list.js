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
// such labels are. Each render makes new elements for the rows, unless `reuse` has it give the same few elements, with
// the same ids, new content; `deferred` has it render in the frame after a scroll instead of at once, and `delay` that many milliseconds
// after the last scroll. With `groups`, a sticky head "Group 0" and so on comes before every `groups` rows, as an item
// of its own. With `estimated`, rows are 30, 50 or 70 px high, which the list learns only as it mounts them: until
// then it counts each as `rowHeight`, so that its spacers and its height change while it is scrolled through.
// `footer` adds "End of results" below the list, as a paragraph or a table's foot. With `rowIndexes`, a table's rows
// say which row of the whole table they are by aria-rowindex, its head being the first.
window.mountSpacerList = (region, options) => {
  const { count, spacer = "elements", hiddenLabels = false, reuse = false, deferred = false, delay = 0 } = options;
  const { rowHeight = 30, height = 300, overscan = 3, scrollTop = 0 } = options;
  const { groups = 0, estimated = false, footer = false, rowIndexes = false } = options;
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
    if (footer) grid.createTFoot().innerHTML = `<tr><td colspan="2">End of results</td></tr>`;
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

  if (footer && !table) region.insertAdjacentHTML("beforeend", "<p>End of results</p>");

  const isHead = (index) => groups > 0 && index % (groups + 1) === 0;
  const labelOf = (index) =>
    isHead(index)
      ? `Group ${index / (groups + 1)}`
      : `Row ${groups > 0 ? index - Math.floor(index / (groups + 1)) - 1 : index}`;
  const learned = [];
  const heightOf = (index) => (estimated ? (learned[index] ?? rowHeight) : rowHeight);
  const offsetOf = (index) => {
    let offset = 0;
    for (let each = 0; each < index; each++) offset += heightOf(each);
    return offset;
  };

  const pool = [];
  const makeRow = (index, offset) => {
    const row = reuse
      ? (pool[offset] ??= document.createElement(table ? "tr" : "div"))
      : document.createElement(table ? "tr" : "div");
    row.className = "row";
    if (reuse) row.id = `slot-${offset}`;
    if (estimated) learned[index] = 30 + (index % 3) * 20;
    row.style.cssText = `height: ${heightOf(index)}px`;
    if (isHead(index)) row.style.cssText += "; position: sticky; top: 0; background: white";
    const label = labelOf(index);
    row.innerHTML = table ? `<td>${label}</td><td>${index * 7}</td>` : `<span>${label}</span>`;
    if (table && rowIndexes) row.ariaRowIndex = `${index + 2}`;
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
    let first = 0;
    for (let top = 0; first < count && top + heightOf(first) <= region.scrollTop; first++) top += heightOf(first);
    let end = first;
    for (let top = offsetOf(first); end < count && top < region.scrollTop + height; end++) top += heightOf(end);
    first = Math.max(0, first - overscan);
    end = Math.min(count, end + overscan);
    const rows = Array.from({ length: end - first }, (_, offset) => makeRow(first + offset, offset));
    const above = offsetOf(first);
    const below = offsetOf(count) - offsetOf(end);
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
  let timer;
  region.addEventListener("scroll", () => {
    if (delay > 0) {
      clearTimeout(timer);
      timer = setTimeout(render, delay);
    } else if (deferred) requestAnimationFrame(render);
    else render();
  });
  render();
  region.scrollTo({ top: scrollTop, behavior: "instant" });
  render();
};
