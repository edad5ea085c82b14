// A part of a rich-text editor, as a paragraph or a list item, cleared by itself: its text is selected as a person
// selects it, and what the editor holds around it must be there still once the selection is deleted.

import { natives } from "../../../browser_assets/js/common/natives.js";
import { rootNodeOf } from "../../../browser_assets/js/common/dom.js";
import { withoutSpacing } from "../../../browser_assets/js/common/strings.js";
import { editingHost, ownText } from "./typing_field.js";

// An editor redraws its blocks with spacing of its own (white space, and characters that take no room): what stands
// around a part is compared without it.
const isSpacing = (character) => withoutSpacing(character) === "";

/** The text nodes of `element` that hold more than spacing, in order. */
function inkedTextNodes(element) {
  const walker = element.ownerDocument.createTreeWalker(element, NodeFilter.SHOW_TEXT);
  const found = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (withoutSpacing(node.data) !== "") natives.push(found, node);
  }
  return found;
}

/** The range over the text of `element`, from its first character to its last; null where it holds none. */
function textRangeOf(element) {
  const texts = inkedTextNodes(element);
  if (texts.length === 0) return null;
  const range = element.ownerDocument.createRange();
  range.setStart(texts[0], 0);
  const last = texts[texts.length - 1];
  range.setEnd(last, last.data.length);
  return range;
}

/** The text of `host` from its start to `node` at `offset`, or from there to its end. */
function hostText(host, node, offset, { toEnd }) {
  const range = host.ownerDocument.createRange();
  range.selectNodeContents(host);
  if (toEnd) range.setStart(node, offset);
  else range.setEnd(node, offset);
  return natives.toString(range);
}

/** Whether `element` lies inside an editing host, and is not the host itself. */
export function isPartOfEditor(element) {
  const host = editingHost(element);
  return Boolean(host) && host !== element;
}

/**
 * What the editing host around `part` holds before and after the text of `part`, without its spacing: {before, after},
 * both empty where `part` holds the whole text, as the one paragraph of an editor does. Null where `part` holds no
 * text, or is no part of an editing host.
 */
export function aroundPart(part) {
  const range = isPartOfEditor(part) ? textRangeOf(part) : null;
  if (!range) return null;
  const host = editingHost(part);
  return {
    before: withoutSpacing(hostText(host, range.startContainer, range.startOffset, { toEnd: false })),
    after: withoutSpacing(hostText(host, range.endContainer, range.endOffset, { toEnd: true })),
  };
}

/**
 * Selects the text of `part`, as a person selects a paragraph before deleting it. Null where it holds none; else the
 * range selected.
 */
export function selectText(part) {
  const range = textRangeOf(part);
  if (!range) return null;
  const selection = part.ownerDocument.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  return range;
}

/**
 * Whether the selection holds the text of `part` and nothing else: an editor may have taken it for a wider one, whose
 * deletion would take more than the part.
 */
export function selectsTextOf(part) {
  const root = rootNodeOf(part);
  const selection = typeof root.getSelection === "function" ? root.getSelection() : part.ownerDocument.getSelection();
  if (!selection || selection.rangeCount !== 1) return false;
  const range = selection.getRangeAt(0);
  const within = (node) => node === part || part.contains(node);
  if (!within(range.startContainer) || !within(range.endContainer)) return false;
  return withoutSpacing(natives.toString(range)) === withoutSpacing(part.textContent);
}

/**
 * The text of `text`, the whole text of an editor, that lies between what stood `around` a part of it (see aroundPart):
 * what the part holds now. Null where the editor no longer holds what stood around the part.
 */
export function textBetween(text, { before, after }) {
  const places = [];
  for (let at = 0; at < text.length; at++) if (!isSpacing(text[at])) natives.push(places, at);
  if (before.length + after.length > places.length) return null;
  const tail = places.length - after.length;
  for (let at = 0; at < before.length; at++) if (text[places[at]] !== before[at]) return null;
  for (let at = 0; at < after.length; at++) if (text[places[tail + at]] !== after[at]) return null;
  const from = before.length > 0 ? places[before.length - 1] + 1 : 0;
  const to = after.length > 0 ? places[tail] : text.length;
  return natives.slice(text, from, to);
}

/**
 * `state`, a state of `field` as stateOfField reads it, where `field` is the editing host around a part that was
 * cleared by itself: what shows of the keys is then what the part holds now, between what stood `around` it. Where the
 * editor no longer holds that, `aroundLost` says so.
 */
export function withPartShown(state, field, around) {
  if (!around) return state;
  const held = textBetween(ownText(field), around);
  return held === null ? { ...state, aroundLost: true } : { ...state, shown: held };
}
