import { natives } from "../../../browser_assets/js/common/natives.js";
import { elementText } from "../../../browser_assets/js/collector/element_text.js";
import { SemanticHints } from "../../../browser_assets/js/collector/semantic_hints.js";
import { attempt, tagOf } from "../../../browser_assets/js/common/dom.js";
import { collapse, cut } from "../../../browser_assets/js/common/strings.js";

const NAMING_ATTRIBUTES = ["aria-label", "placeholder", "title", "alt"];
/** Records cut a long name to this many units, and mark an attribute so cut with "…". */
const RECORDED_NAME_LENGTH = 100;
const WORD_CHARACTER = /[\p{L}\p{N}]/u;

const folded = (text) => natives.toLowerCase(collapse(text));

/**
 * Whether `name` holds all of `wanted` as whole words, so that "row 1" is not found in "row 14". A `wanted` that was cut
 * may end inside a word.
 */
function holdsWords(name, wanted, isCut) {
  for (let at = natives.indexOf(name, wanted); at !== -1; at = natives.indexOf(name, wanted, at + 1)) {
    const before = name[at - 1] ?? "";
    const after = isCut ? "" : (name[at + wanted.length] ?? "");
    if (!natives.test(WORD_CHARACTER, before) && !natives.test(WORD_CHARACTER, after)) return true;
  }
  return false;
}

/** Whether `name` reads as `recorded`, which the record may have cut and marked so. */
function readsAsRecorded(name, recorded) {
  const whole = folded(recorded);
  if (!natives.endsWith(whole, "…")) return folded(name) === whole;
  return natives.startsWith(folded(name), natives.replace(whole, /…$/, ""));
}

/**
 * Whether none of the names that the target's record gave it besides its text (`names`, attribute to value) reads
 * otherwise on the element now: a day that reads "15" with the title of another month is another day. An attribute
 * that the element no longer has tells nothing, as a tooltip takes a title away while the pointer is over it.
 */
function keepsNames(element, names) {
  if (!names || typeof names !== "object") return true;
  return !natives.some(Object.entries(names), ([name, recorded]) => {
    if (typeof recorded !== "string") return false;
    // A name that could not be read is a check not made: the element is not taken for the target.
    const now = attempt(() => natives.getAttribute(element, name), undefined);
    return now === undefined || (Boolean(now) && !readsAsRecorded(now, recorded));
  });
}

/**
 * Whether the element answers to the target's label and tag, read as the element records read them, and keeps the
 * other names that its record gave it. `found` is the text by which the element would be recorded, or its tag. One
 * `hints` serves many elements of a page that does not change.
 */
export function answersTo(element, { label, tag, names: recorded }, hints = new SemanticHints()) {
  const text = attempt(() => elementText(element), "");
  const names = natives.map(
    [
      text,
      ...natives.map(NAMING_ATTRIBUTES, (name) => attempt(() => natives.getAttribute(element, name), "")),
      attempt(() => hints.labelOf(element), ""),
    ],
    folded,
  );
  const whole = folded(label);
  const isCut = natives.endsWith(whole, "…") || whole.length >= RECORDED_NAME_LENGTH;
  const wanted = cut(natives.replace(whole, /…$/, ""), RECORDED_NAME_LENGTH);
  const isTag = !tag || natives.toLowerCase(tag) === tagOf(element);
  const isNamed = wanted === "" || natives.some(names, (name) => name !== "" && holdsWords(name, wanted, isCut));
  return { isSame: isTag && isNamed && keepsNames(element, recorded), found: text || tagOf(element) };
}

/** Whether the located element answers to the target's label and tag, and keeps its other names. */
export default function (element, target) {
  return answersTo(element, target);
}
