import { boxOf } from "../../../browser_assets/js/common/dom.js";
import { natives } from "../../../browser_assets/js/common/natives.js";
import { centreOf } from "../fragments/geometry.js";
import { isRangeInput, numberIn, rangeOf } from "../fragments/range_input.js";

const CENTRE = { x: 0, y: 0 };
const MAX_HANDLE_SHARE = 0.3;
const OVERHANG_PX = 2;

function thumbOf(input) {
  const { min, max } = rangeOf(input);
  return min === max ? CENTRE : { x: ((numberIn(input.value) ?? 0) - min) / (max - min) - 0.5, y: 0 };
}

function looksLikeHandle(rect, track) {
  const isSmall = rect.width < MAX_HANDLE_SHARE * track.width || rect.height < MAX_HANDLE_SHARE * track.height;
  const isInside =
    rect.left >= track.left - OVERHANG_PX &&
    rect.right <= track.right + OVERHANG_PX &&
    rect.top >= track.top - OVERHANG_PX &&
    rect.bottom <= track.bottom + OVERHANG_PX;
  return rect.width > 0 && rect.height > 0 && isSmall && isInside;
}

/** Where to take hold of the element, as fractions of its size measured from its centre. */
export default function (element) {
  if (isRangeInput(element)) return thumbOf(element);
  const track = boxOf(element);
  if (track.width === 0 || track.height === 0) return CENTRE;

  const handle = natives.find([...natives.querySelectorAll(element, "*")], (part) =>
    looksLikeHandle(boxOf(part), track),
  );
  if (!handle) return CENTRE;
  const [from, to] = [centreOf(track), centreOf(boxOf(handle))];
  return { x: (to.x - from.x) / track.width, y: (to.y - from.y) / track.height };
}
