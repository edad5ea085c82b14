// Turns `region` into a list of `count` items, "Invoice 1" and so on, each with an "Archive" button, rendered keyed by
// index as many frameworks do without keys: the row element at place i keeps its nodes and takes item i's data, so a
// list that loses its first item gives every row element the next item's text and drops the last element.
//
// A click on a row's button archives the item that the row shows then: it is noted in `region.archived` and leaves the
// list. `region.dropFirst()` drops the first item, and `region.remove(item)` any other. With `dropOnApproach`, the first
// item goes as soon as the pointer first moves over the list, as a list does that an earlier action, a timer or a push
// from the server thins out while the pointer is on its way.
//
// With `movable` each row also holds a "Move" handle, as a sortable list does: a press on it takes up the item that its
// row shows then, and a release over another row puts that item before the item that row shows; `region.moved` notes
// each move as [item, before].
window.mountIndexKeyedList = (region, { count = 5, dropOnApproach = false, movable = false } = {}) => {
  const items = Array.from({ length: count }, (_, index) => `Invoice ${index + 1}`);
  const list = region.appendChild(document.createElement("ul"));
  region.archived = [];
  region.moved = [];

  const placeOf = (row) => [...list.children].indexOf(row);
  const rowAt = (index) => {
    const row = list.appendChild(document.createElement("li"));
    row.append(document.createElement("span"), " ");
    if (movable) row.append(Object.assign(document.createElement("button"), { textContent: "Move" }), " ");
    const archive = row.appendChild(document.createElement("button"));
    archive.textContent = "Archive";
    archive.addEventListener("click", () => {
      const item = items[index];
      region.archived.push(item);
      items.splice(index, 1);
      render();
    });
    return row;
  };
  const render = () => {
    while (list.children.length < items.length) rowAt(list.children.length);
    while (list.children.length > items.length) list.lastElementChild.remove();
    items.forEach((item, index) => (list.children[index].firstChild.textContent = item));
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
