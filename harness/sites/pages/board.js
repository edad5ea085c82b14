// A board of columns whose cards are moved with the mouse, and which renders every card as a new element whenever a
// drag ends, as a framework without keys does: whether or not the card moved, no element that was dragged is left in
// the page.
//
// `mountBoard(region, columns, options)` takes the columns as { name: [card texts] }. A card that the mouse takes and
// lets go of over a column goes to the place in that column nearest the pointer; let go of anywhere else, it stays
// where it was. Options:
// - `dropEvents`: the cards are draggable, and a card goes where HTML drag and drop's "drop" event says, on the drop
//   itself, before the mouse button comes up;
// - `cardTag`: the element of a card, "button" unless given.
// The region may lie in a shadow root.
window.mountBoard = (region, columns, { dropEvents = false, cardTag = "button" } = {}) => {
  let held = null;
  const drop = (name, y) => {
    columns[held.column].splice(held.index, 1);
    const others = [...region.querySelectorAll(`section[data-name="${name}"] > ${cardTag}`)].filter(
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
          const card = column.appendChild(Object.assign(document.createElement(cardTag), { textContent: text }));
          const take = () => (held = { card, text, column: name, index });
          if (dropEvents) Object.assign(card, { draggable: true, ondragstart: take });
          else card.onmousedown = take;
        });
        if (dropEvents) {
          column.ondragover = (event) => event.preventDefault();
          column.ondrop = (event) => {
            event.preventDefault();
            if (held) dropped(column, event.clientY);
          };
        }
        return column;
      }),
    );
  };
  const dropped = (column, y) => {
    if (column && region.contains(column)) drop(column.dataset.name, y);
    held = null;
    render();
  };
  if (!dropEvents) {
    addEventListener("mouseup", ({ clientX, clientY }) => {
      // Asked of the board's own root, which sees into it also where that is a shadow root.
      if (held) dropped(region.getRootNode().elementFromPoint(clientX, clientY)?.closest("section"), clientY);
    });
  }
  render();
};
