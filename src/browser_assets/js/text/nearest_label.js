// Finds the visible text nearest to an element that has none of its own, such as the caption beside an icon.

import { natives } from "../common/natives.js";
import { boxOf, cached, hasExtent } from "../common/dom.js";
import { collapse, cut } from "../common/strings.js";
import { hasUnseenText } from "../common/text.js";

const MAX_LABEL_LENGTH = 120;
const SHOW_TEXT = 4;

const centreOf = ({ x, y, width, height }) => ({ x: x + width / 2, y: y + height / 2 });

function directionOf(dx, dy) {
  if (Math.abs(dx) < 1 && Math.abs(dy) < 1) return "here";
  if (Math.abs(dx) >= Math.abs(dy)) return dx < 0 ? "left" : "right";
  return dy < 0 ? "above" : "below";
}

/** {node, text, x, y, order} of the rendered text nodes that could be a label. */
function textPiecesIn(ancestor) {
  const pieces = [];
  const range = document.createRange();
  const walker = document.createTreeWalker(ancestor, SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = collapse(node.data);
    if (text.length < 2 || !natives.test(/[a-z\d]/i, text) || hasUnseenText(node.parentNode)) continue;
    range.selectNodeContents(node);
    const box = range.getBoundingClientRect();
    if (hasExtent(box)) natives.push(pieces, { node, text, ...centreOf(box), order: pieces.length });
  }
  return pieces;
}

/** Labels for many elements, measuring the text of each ancestor once. Valid while the DOM is unchanged. */
export class NearestLabels {
  #pieces = new Map();

  /** {value, dir} from the text within `ancestor`, or null when there is none. */
  of(element, ancestor) {
    const centre = centreOf(boxOf(element));
    const measured = natives.map(
      natives.filter(cached(this.#pieces, ancestor, textPiecesIn), ({ node }) => !element.contains(node)),
      (piece) => ({ piece, distance: Math.hypot(piece.x - centre.x, piece.y - centre.y) }),
    );
    const byDistance = natives.sort(measured, (a, b) => a.distance - b.distance);
    if (byDistance.length === 0) return null;

    const taken = [];
    let room = MAX_LABEL_LENGTH;
    for (const { piece } of byDistance) {
      room -= piece.text.length + 1;
      if (room < 0 && taken.length > 0) break;
      natives.push(taken, piece);
    }
    const dir = directionOf(taken[0].x - centre.x, taken[0].y - centre.y);
    const texts = natives.map(
      natives.sort(taken, (a, b) => a.order - b.order),
      ({ text }) => text,
    );
    return { value: natives.trim(cut(natives.join(texts, " "), MAX_LABEL_LENGTH)), dir };
  }
}
