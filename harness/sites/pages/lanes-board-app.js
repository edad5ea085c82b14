// A React board of 600 cards in three lanes on a headless virtualizer: each card as tall as its text, measured once
// rendered and placed in the shortest lane, so that the board grows and its cards move as they are measured. Each card
// holds its title, a body whose words repeat from card to card and a "Like" button; what was liked is kept on
// `window.pressed`.
import { createElement as h, useRef } from "react";
import { createRoot } from "react-dom/client";
import { useVirtualizer } from "@tanstack/react-virtual";

const LANES = 3;
const pressed = (window.pressed = []);
const CARDS = Array.from({ length: 600 }, (_, index) => ({
  title: `Card ${index}`,
  body: "Some words on this card. ".repeat(1 + ((index * 7) % 5)),
}));

function Board() {
  const parent = useRef(null);
  const virtualizer = useVirtualizer({
    count: CARDS.length,
    getScrollElement: () => parent.current,
    estimateSize: () => 90,
    lanes: LANES,
    overscan: 4,
  });
  return h(
    "div",
    { ref: parent, className: "board", "aria-label": "Board" },
    h(
      "div",
      { style: { height: virtualizer.getTotalSize(), position: "relative" } },
      virtualizer.getVirtualItems().map((item) => {
        const card = CARDS[item.index];
        const place = { left: `${(item.lane * 100) / LANES}%`, transform: `translateY(${item.start}px)` };
        return h(
          "article",
          {
            key: item.key,
            "data-index": item.index,
            ref: virtualizer.measureElement,
            className: "card",
            style: { position: "absolute", top: 0, width: `${100 / LANES}%`, ...place },
          },
          h("h3", null, card.title),
          h("p", null, card.body),
          h("button", { type: "button", onClick: () => pressed.push(`${card.title}: like`) }, "Like"),
        );
      }),
    ),
  );
}

createRoot(document.getElementById("root")).render(h(Board));
setTimeout(() => (document.documentElement.dataset.ready = ""), 600);
