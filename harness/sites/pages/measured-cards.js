// Turns `region` into a scrolled board of `count` cards, "Card 0" and so on, each with a body whose words repeat from
// card to card and a "Like" button, of which only those in and near view are mounted, each made anew when it comes
// into range and kept in the order of the cards. A card not yet rendered counts as `estimate` high; each is measured as
// it is rendered, and placed, as the cards before it stand then, at the top of the shortest of `lanes` lanes. So the
// board grows as it is scrolled, and at an offset near its end a card found before its neighbours were measured stands
// far below once they are, out of range. What was liked is kept on `window.pressed`.
window.mountMeasuredCards = (region, { count = 300, estimate = 90, lanes = 3, height = 420, overscan = 2 } = {}) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto", width: "420px" });
  const board = region.appendChild(document.createElement("div"));
  board.style.position = "relative";
  const pressed = (window.pressed ??= []);
  const sizes = new Map();
  const mounted = new Map();
  const sizeOf = (index) => sizes.get(index) ?? estimate;

  /** Where each card starts and in which lane, as far as the board knows; sizes the board to hold them all. */
  function place() {
    const ends = Array.from({ length: lanes }, () => 0);
    const places = [];
    for (let index = 0; index < count; index++) {
      const lane = ends.indexOf(Math.min(...ends));
      places.push({ lane, start: ends[lane], end: ends[lane] + sizeOf(index) });
      ends[lane] += sizeOf(index);
    }
    board.style.height = `${Math.max(...ends)}px`;
    return places;
  }

  function cardOf(index) {
    const card = document.createElement("article");
    card.style.cssText = `position: absolute; top: 0; width: ${100 / lanes}%; box-sizing: border-box; padding: 6px`;
    const title = card.appendChild(document.createElement("h3"));
    title.style.margin = "0";
    title.textContent = `Card ${index}`;
    const body = card.appendChild(document.createElement("p"));
    body.textContent = "Some words on this card. ".repeat(1 + ((index * 7) % 5));
    const like = card.appendChild(document.createElement("button"));
    like.textContent = "Like";
    like.addEventListener("click", () => pressed.push(`Card ${index}: like`));
    return card;
  }

  /** Mounts the cards in range, and answers whether one of them is not measured yet. */
  function mount() {
    {
      const places = place();
      const top = region.scrollTop;
      const inRange = (index) =>
        places[index].end > top - overscan * estimate && places[index].start < top + height + overscan * estimate;
      for (const [index, card] of mounted) {
        if (inRange(index)) continue;
        card.remove();
        mounted.delete(index);
      }
      let before = null;
      for (let index = count - 1; index >= 0; index--) {
        if (!inRange(index)) continue;
        let card = mounted.get(index);
        if (!card) {
          card = cardOf(index);
          mounted.set(index, card);
        }
        if (card.nextSibling !== before || card.parentNode !== board) board.insertBefore(card, before);
        const { lane, start } = places[index];
        card.style.left = `${(lane * 100) / lanes}%`;
        card.style.transform = `translateY(${start}px)`;
        before = card;
      }
    }
  }

  /** Measures the cards mounted, and mounts again where one has changed, until none does. */
  function measure() {
    for (let pass = 0; pass < 20; pass++) {
      let hasMeasured = false;
      for (const [index, card] of mounted) {
        if (sizes.get(index) === card.offsetHeight) continue;
        sizes.set(index, card.offsetHeight);
        hasMeasured = true;
      }
      if (!hasMeasured) return;
      mount();
    }
  }

  region.addEventListener("scroll", () => {
    mount();
    requestAnimationFrame(measure);
  });
  mount();
  measure();
};
