import { natives } from "../../../browser_assets/js/common/natives.js";

/** The first of `start` and its `alternatives` that hits the element; `start` when none does. */
export default function (element, { start, alternatives }) {
  return (
    natives.find([start, ...alternatives], ({ x, y }) => element.contains(document.elementFromPoint(x, y))) ?? start
  );
}
