// Turns `region` into a list of `count` items, "Invoice 1" and so on, each with an "Archive" button, rendered keyed by
// index as many frameworks do without keys: the row element at place i keeps its nodes and takes item i's data, so a
// list that loses its first item gives every row element the next item's text and drops the last element.
//
// A click on a row's button archives the item that the row shows then: it is noted in `region.archived` and leaves the
// list. `region.dropFirst()` drops the first item, and `region.remove(item)` any other. With `dropOnApproach`, the first
// item goes as soon as the pointer first moves over the list, as a list does that an earlier action, a timer or a push
// from the server thins out while the pointer is on its way.
//
// With `field: "select"`, each row holds a "Status" select in place of its button, which shows the status of the item
// that the row shows then ("Open" at first); a choice in it sets that item's status and is noted in `region.chosen` as
// "<item>: <status>".
//
// With `field: "input"`, each row holds a "Note" text field in its place, which shows the note of the item that the row
// shows then; what is typed in it becomes that item's note, and `region.notes()` lists them as "<item>: <note>".
//
// With `movable` each row also holds a "Move" handle, as a sortable list does: a press on it takes up the item that its
// row shows then, and a release over another row puts that item before the item that row shows; `region.moved` notes
// each move as [item, before]. With `wrappedHandle`, the handle's text is an element of its own inside it.
window.mountIndexKeyedList = (
  region,
  { count = 5, dropOnApproach = false, field = "button", movable = false, wrappedHandle = false } = {},
) => {
  const items = Array.from({ length: count }, (_, index) => `Invoice ${index + 1}`);
  const statuses = Object.fromEntries(items.map((item) => [item, "Open"]));
  const list = region.appendChild(document.createElement("ul"));
  region.archived = [];
  region.chosen = [];
  region.moved = [];

  const placeOf = (row) => [...list.children].indexOf(row);
  const archiveButton = (index) => {
    const button = document.createElement("button");
    button.textContent = "Archive";
    button.addEventListener("click", () => {
      const item = items[index];
      region.archived.push(item);
      items.splice(index, 1);
      render();
    });
    return button;
  };
  const statusSelect = (index) => {
    const select = document.createElement("select");
    select.setAttribute("aria-label", "Status");
    for (const status of ["Open", "Paid", "Void"]) select.add(new Option(status, status));
    select.addEventListener("change", () => {
      statuses[items[index]] = select.value;
      region.chosen.push(`${items[index]}: ${select.value}`);
    });
    return select;
  };
  const notes = Object.fromEntries(items.map((item) => [item, ""]));
  const noteField = (index) => {
    const input = document.createElement("input");
    input.setAttribute("aria-label", "Note");
    input.addEventListener("input", () => {
      notes[items[index]] = input.value;
    });
    return input;
  };
  const fieldAt = (index) => ({ select: statusSelect, input: noteField })[field]?.(index) ?? archiveButton(index);
  const rowAt = (index) => {
    const row = list.appendChild(document.createElement("li"));
    row.append(document.createElement("span"), " ");
    const handle = document.createElement("button");
    handle.append(wrappedHandle ? Object.assign(document.createElement("span"), { textContent: "Move" }) : "Move");
    if (movable) row.append(handle, " ");
    row.append(fieldAt(index));
    return row;
  };
  const render = () => {
    while (list.children.length < items.length) rowAt(list.children.length);
    while (list.children.length > items.length) list.lastElementChild.remove();
    items.forEach((item, index) => {
      const row = list.children[index];
      row.firstChild.textContent = item;
      if (field === "select") row.lastChild.value = statuses[item];
      if (field === "input") row.lastChild.value = notes[item];
    });
  };
  region.dropFirst = () => {
    items.shift();
    render();
  };
  region.remove = (item) => {
    items.splice(items.indexOf(item), 1);
    render();
  };
  region.items = () => [...items];
  region.statuses = () => items.map((item) => `${item}: ${statuses[item]}`);
  region.notes = () => items.map((item) => `${item}: ${notes[item]}`);
  if (dropOnApproach) list.addEventListener("pointermove", region.dropFirst, { once: true });
  if (movable) {
    let held = null;
    list.addEventListener("pointerdown", ({ target }) => {
      if (target.textContent === "Move") held = items[placeOf(target.closest("li"))];
    });
    addEventListener("pointerup", ({ clientX, clientY }) => {
      const row = document.elementFromPoint(clientX, clientY)?.closest("li");
      const before = row && row.parentNode === list ? items[placeOf(row)] : null;
      if (held && before && before !== held) {
        items.splice(items.indexOf(held), 1);
        items.splice(items.indexOf(before), 0, held);
        region.moved.push([held, before]);
        render();
      }
      held = null;
    });
  }
  render();
};
