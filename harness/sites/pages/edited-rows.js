// A table whose rows hold cells that read alike from row to row ("Owner 1", "3") and an "Open" button in each, as a
// grid of work items does. A click on a cell opens an editor in it and gives it the focus; Enter keeps what it holds
// and renders the row again, so the row reads otherwise from then on.
//
// `mountEditedRows(region, options)` fills `region` with the rows "Task 0" to "Task <count - 1>". How an edited row is
// rendered again is `rendering`: "row" puts a new row element in its place, "cells" keeps the row and its cells and
// writes their content anew, as a grid that updates a row in place does, and "sorted" sorts the tasks by the field
// edited and gives each row element the task now at its place, as a table keyed by index that keeps its sort order
// does. `columns` are the cells of a row, of "title", "owner" and "effort", before its "Open".
// `region.edits` notes each edit kept, as "Task 4: owner = Zed", and `region.pressed` each press of an "Open", as
// "Task 4: Open".
window.mountEditedRows = (region, { count = 8, rendering = "row", columns = ["title", "owner", "effort"] } = {}) => {
  const tasks = Array.from({ length: count }, (_, id) => ({
    title: `Task ${id}`,
    owner: `Owner ${id % 3}`,
    effort: id % 2,
  }));
  region.edits = [];
  region.pressed = [];
  region.setAttribute("role", "grid");

  const cellsOf = (task) => columns.map((field) => [field, String(task[field])]);
  const fill = (row, task) => {
    const cells = row.querySelectorAll("[role=gridcell]");
    cellsOf(task).forEach(([, text], index) => cells[index].replaceChildren(text));
  };
  const rowOf = (task) => {
    const row = document.createElement("div");
    row.setAttribute("role", "row");
    row.style.cssText = "display: flex; gap: 12px; height: 32px; align-items: center";
    for (const [field] of cellsOf(task)) {
      const cell = row.appendChild(document.createElement("span"));
      cell.setAttribute("role", "gridcell");
      cell.className = field;
      cell.tabIndex = 0;
      cell.style.width = "120px";
    }
    const open = row.appendChild(document.createElement("button"));
    open.textContent = "Open";
    fill(row, task);
    return row;
  };
  for (const task of tasks) region.appendChild(rowOf(task));

  const taskOf = (row) => tasks[[...region.children].indexOf(row)];
  const renderAgain = (row, field) => {
    if (rendering === "row") row.replaceWith(rowOf(taskOf(row)));
    else if (rendering === "cells") fill(row, taskOf(row));
    else {
      tasks.sort((a, b) => String(a[field]).localeCompare(String(b[field])));
      [...region.children].forEach((each, index) => fill(each, tasks[index]));
    }
  };
  const edit = (cell) => {
    const row = cell.parentElement;
    const task = taskOf(row);
    const editor = document.createElement("input");
    editor.value = task[cell.className];
    editor.addEventListener("keydown", (event) => {
      if (event.key !== "Enter") return;
      const [field, title] = [cell.className, task.title];
      task[field] = field === "effort" ? Number(editor.value) : editor.value;
      region.edits.push(`${title}: ${field} = ${task[field]}`);
      renderAgain(row, field);
    });
    cell.replaceChildren(editor);
    editor.focus();
  };
  region.addEventListener("click", (event) => {
    const cell = event.target.closest("[role=gridcell]");
    if (cell && !cell.querySelector("input")) edit(cell);
    const open = event.target.closest("button");
    if (open) region.pressed.push(`${taskOf(open.parentElement).title}: Open`);
  });
};
