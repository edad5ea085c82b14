// Turns `region` into a list of `count` rows, "Row 0" and so on, each with a status cell, that renders the rows in view
// anew, from their data, at each scroll, as tables do that keep no element of a row. A click on a status cell opens an
// editor in the cell and gives it the focus; Enter keeps what it holds. Rendering the row anew closes the editor and
// drops what was typed into it. `window.heard` lists each status kept, as "Row 42 status: Shipped".
//
// With `openOnEnter`, Enter on a focused status cell opens its editor in place of the click, the first row's cell holds
// the focus from the start, and a cell that held the focus when its row went out of view has it back when the row is
// rendered again, as grids that are worked from the keyboard do.
//
// With `editsOnKey`, a click on a status cell only gives it the focus, and the first key typed there, a character or
// Backspace, puts an editing cell in place of the cell: its empty editor takes the focus, and the character with it.
window.mountEditingRows = (region, options = {}) => {
  const { count = 400, rowHeight = 30, height = 300, openOnEnter = false, editsOnKey = false } = options;
  let focusedRow = openOnEnter ? 0 : null;
  Object.assign(region.style, { height: `${height}px`, width: "420px", overflowY: "auto", overflowAnchor: "none" });
  const spacer = region.appendChild(document.createElement("div"));
  Object.assign(spacer.style, { position: "relative", height: `${count * rowHeight}px` });
  const statuses = Array.from({ length: count }, () => "New");
  window.heard = [];

  const edit = (cell, index, value = statuses[index]) => {
    const editor = document.createElement("input");
    editor.setAttribute("aria-label", "Status");
    editor.value = value;
    editor.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      statuses[index] = editor.value;
      window.heard.push(`Row ${index} status: ${editor.value}`);
      cell.replaceChildren(statuses[index]);
    });
    cell.replaceChildren(editor);
    editor.focus();
  };

  const render = () => {
    const first = Math.max(0, Math.floor(region.scrollTop / rowHeight) - 2);
    const last = Math.min(count, Math.ceil((region.scrollTop + height) / rowHeight) + 2);
    const rows = [];
    for (let index = first; index < last; index++) {
      const row = document.createElement("div");
      row.className = "row";
      row.style.cssText = `position: absolute; top: ${index * rowHeight}px; height: ${rowHeight}px; display: flex`;
      row.innerHTML = `<span class="name" style="width: 120px">Row ${index}</span><span class="status" tabindex="0"></span>`;
      const cell = row.querySelector(".status");
      cell.textContent = statuses[index];
      cell.style.width = "160px";
      if (openOnEnter) {
        cell.id = `status-${index}`;
        cell.addEventListener("focus", () => (focusedRow = index));
        cell.addEventListener(
          "keydown",
          (event) => event.key === "Enter" && !cell.querySelector("input") && edit(cell, index),
        );
      } else if (editsOnKey) {
        cell.addEventListener("keydown", (event) => {
          if (event.key.length !== 1 && event.key !== "Backspace") return;
          const editing = cell.cloneNode(false);
          cell.replaceWith(editing);
          edit(editing, index, "");
        });
      } else {
        cell.addEventListener("click", () => cell.querySelector("input") ?? edit(cell, index));
      }
      rows.push(row);
    }
    spacer.replaceChildren(...rows);
    const lostFocus = document.activeElement === document.body || !document.activeElement;
    if (lostFocus) region.querySelector(`#status-${focusedRow}`)?.focus({ preventScroll: true });
  };
  region.addEventListener("scroll", render);
  render();
};
