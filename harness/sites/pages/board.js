// A board of columns whose cards are moved with the mouse, and which renders every card as a new element whenever a
// drag ends, as a framework without keys does: whether or not the card moved, no element that was dragged is left in
// the page.
//
// `mountBoard(region, columns)` takes the columns as { name: [card texts] }. A card that the mouse takes and lets go of
// over a column goes to the place in that column nearest the pointer; let go of anywhere else, it stays where it was.
window.mountBoard = (region, columns) => {
  let held = null;
  const drop = (name, y) => {
    columns[held.column].splice(held.index, 1);
    const others = [...region.querySelectorAll(`section[data-name="${name}"] button`)].filter(
      (card) => card !== held.card,
    );
    const before = others.filter((card) => {
      const box = card.getBoundingClientRect();
      return box.top + box.height / 2 < y;
    }).length;
    columns[name].splice(before, 0, held.text);
  };
  const render = () => {
    region.replaceChildren(
      ...Object.entries(columns).map(([name, cards]) => {
        const column = document.createElement("section");
        column.dataset.name = name;
        column.append(Object.assign(document.createElement("h3"), { textContent: name }));
        cards.forEach((text, index) => {
          const card = column.appendChild(Object.assign(document.createElement("button"), { textContent: text }));
          card.onmousedown = () => (held = { card, text, column: name, index });
        });
        return column;
      }),
    );
  };
  addEventListener("mouseup", ({ clientX, clientY }) => {
    if (!held) return;
    const column = document.elementFromPoint(clientX, clientY)?.closest("section");
    if (column && region.contains(column)) drop(column.dataset.name, clientY);
    held = null;
    render();
  });
  render();
};
