// Turns `region` into a list of `count` items, "Invoice 1" and so on, each with an "Archive" button, rendered keyed by
// index as many frameworks do without keys: the row element at place i keeps its nodes and takes item i's data, so a
// list that loses its first item gives every row element the next item's text and drops the last element.
//
// A click on a row's button archives the item that the row shows then: it is noted in `region.archived` and leaves the
// list. `region.dropFirst()` drops the first item. With `dropOnApproach`, the first item goes as soon as the pointer
// first moves over the list, as a list does that an earlier action, a timer or a push from the server thins out while
// the pointer is on its way.
window.mountIndexKeyedList = (region, { count = 5, dropOnApproach = false } = {}) => {
  const items = Array.from({ length: count }, (_, index) => `Invoice ${index + 1}`);
  const list = region.appendChild(document.createElement("ul"));
  region.archived = [];

  const rowAt = (index) => {
    const row = list.appendChild(document.createElement("li"));
    row.append(document.createElement("span"), " ", document.createElement("button"));
    row.lastChild.textContent = "Archive";
    row.lastChild.addEventListener("click", () => {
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
  region.items = () => [...items];
  if (dropOnApproach) list.addEventListener("pointermove", region.dropFirst, { once: true });
  render();
};
