/** The first of `start` and its `alternatives` that hits the element; `start` when none does. */
export default function (element, { start, alternatives }) {
  return [start, ...alternatives].find(({ x, y }) => element.contains(document.elementFromPoint(x, y))) ?? start;
}
