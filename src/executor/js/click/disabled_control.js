import { natives } from "../../../browser_assets/js/common/natives.js";
import { tagOf } from "../../../browser_assets/js/common/dom.js";
import { flatParentInDocumentOf, shadowRootOf } from "../fragments/composed_tree.js";
import { describeElement } from "../fragments/hit_testing.js";

const MAX_ANCESTORS = 256;
const MAX_SHADOW_DEPTH = 16;

/**
 * A disabled control hears no click, and neither does anything that holds the content it was pressed on. A disabled
 * fieldset is no such control: it disables the controls inside it, which then match `:disabled` themselves. A label
 * hands its activation to its control, so a label of a disabled control changes nothing either.
 */
function refusesClicks(element) {
  const tag = tagOf(element);
  if (tag === "label") return Boolean(element.control && natives.matches(element.control, ":disabled"));
  return tag !== "fieldset" && natives.matches(element, ":disabled");
}

/**
 * What a press at the point reaches, in the innermost shadow tree. Over text that a host slots in, `elementFromPoint`
 * answers the host itself, where `elementsFromPoint` names the element that shows the text.
 */
function pressedAt({ x, y }, containerSymbol) {
  let hit = document.elementFromPoint(x, y);
  for (let depth = 0; hit && depth < MAX_SHADOW_DEPTH; depth++) {
    const [inner] = shadowRootOf(hit, containerSymbol)?.elementsFromPoint?.(x, y) ?? [];
    if (!inner || inner === hit) break;
    hit = inner;
  }
  return hit;
}

/**
 * The way up from what the press reaches, through the slots it is shown in, those of closed roots too, and the hosts of
 * its shadow trees. It ends at the frame's document: a disabled control around the frame element does not keep the
 * press from its content.
 */
function* ancestorsOf(element, containerSymbol) {
  for (let depth = 0; element && depth < MAX_ANCESTORS; depth++) {
    yield element;
    element = flatParentInDocumentOf(element, containerSymbol);
  }
}

/** A description of the disabled control that a press at the point would reach, or null when there is none. */
export default function (element, { point, containerSymbol }) {
  const disabled = natives.find(
    [element, ...ancestorsOf(pressedAt(point, containerSymbol), containerSymbol)],
    refusesClicks,
  );
  return disabled ? describeElement(disabled) : null;
}
