// The typing scripts agree here on which element receives the keys and on what is recorded of it.

import { natives } from "../../../browser_assets/js/common/natives.js";
import { holdsPassword } from "../../../browser_assets/js/common/attributes.js";
import {
  boxOf,
  hasExtent,
  parentInDocumentOf,
  renderedTextOf,
  styleOf,
  tagOf,
} from "../../../browser_assets/js/common/dom.js";
import { composedContains, composedDescendants, focusedElement } from "./composed_tree.js";

/** Inputs of these types take no text: they are pressed, ticked, picked or slid. */
const TEXTLESS_INPUT_TYPES = /^(button|checkbox|color|file|hidden|image|radio|range|reset|submit)$/i;

export function isTextField(element) {
  return element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement;
}

/**
 * The editing host that holds `element`, as a rich-text editor holds its paragraphs and the islands that it keeps
 * from being edited: that is the element that takes the focus and the keys. Null for a text field, and for an element
 * outside any editing host.
 */
export function editingHost(element) {
  if (isTextField(element)) return null;
  let host = element;
  while (host && host.isContentEditable !== true) host = host.parentElement;
  while (host?.parentElement?.isContentEditable === true) host = host.parentElement;
  return host ?? null;
}

/** Whether typed characters become text in `element`: a text field, or an editing host. */
export function takesText(element) {
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) return !natives.test(TEXTLESS_INPUT_TYPES, element.type);
  return element?.isContentEditable === true;
}

/** The innermost element that holds both `node` and `element`, across the shadow roots of one document. */
function sharedContainer(node, element) {
  let container = parentInDocumentOf(node);
  while (container && !composedContains(container, element)) container = parentInDocumentOf(container);
  return container;
}

/** Whether `element` takes text and the page lets it: drawn, visible and enabled. */
function isLiveField(element) {
  if (!takesText(element) || natives.matches(element, ":disabled")) return false;
  return hasExtent(boxOf(element)) && styleOf(element).visibility === "visible";
}

/**
 * Whether `field` is the only element in `container` that takes text, through the shadow roots of the components in
 * it, the target's own among them. A field that is not drawn or is disabled takes no keys; an editing host counts once.
 */
function holdsOnlyField(container, field, containerSymbol) {
  const isOther = (other) =>
    !composedContains(field, other) && other.parentElement?.isContentEditable !== true && isLiveField(other);
  return !natives.some(composedDescendants(container, containerSymbol), isOther);
}

/**
 * Whether `widget` places `field` over what it draws, as an editor lays its input at the caret and a grid its cell
 * editor over the cell: the field, or a holder of it in the widget, is taken out of the flow and placed against the
 * widget or an element in it. A field in the flow of the page, as a form's or a page header's, is not the widget's.
 */
function isPlacedBy(widget, field) {
  let placed = false;
  for (let node = field; node; node = parentInDocumentOf(node)) {
    const { position } = styleOf(node);
    if (placed && position !== "static") return true;
    if (node === widget) return false;
    if (position === "absolute") placed = true;
  }
  return false;
}

/** The part of `widget` that draws `element`: its child that holds `element`, and not the field, gutter or toolbar. */
function regionOf(element, widget) {
  let region = element;
  for (let parent = parentInDocumentOf(region); parent && parent !== widget; parent = parentInDocumentOf(parent)) {
    region = parent;
  }
  return region;
}

/**
 * The widget that `element` belongs to, when the focus sits in a field of that widget outside `element`: an editor
 * takes its keys through a field of its own beside the lines that it draws, a grid through the editor that it opens
 * over a cell. The widget is the innermost element that holds both. The field belongs to it only when the widget places
 * it over what it draws and it is the one element there that takes text: a form holds its other fields, and an app's
 * root holds every field of the page in its flow. Answers {widget, field, region}, with the part of the widget that
 * draws `element`, or null when the focus is elsewhere, within `element`, or in an editing host around a text field,
 * whose keys then go to the host.
 */
export function widgetOfFocus(element, containerSymbol) {
  const aimed = editingHost(element) ?? element;
  const field = focusedElement(element.ownerDocument, containerSymbol);
  if (!field || !takesText(field) || composedContains(aimed, field) || composedContains(field, aimed)) return null;
  const widget = sharedContainer(field, aimed);
  const { body, documentElement } = element.ownerDocument;
  if (!widget || widget === body || widget === documentElement) return null;
  if (!isPlacedBy(widget, field) || !holdsOnlyField(widget, field, containerSymbol)) return null;
  return { widget, field, region: regionOf(aimed, widget) };
}

const NAMING_ATTRIBUTES = ["aria-label", "placeholder", "name", "id"];

/** What the page calls a field, for the model to find it: its label, placeholder, name or id, else its tag. */
export function fieldName(field) {
  const named = natives.find(NAMING_ATTRIBUTES, (name) => natives.trim(natives.getAttribute(field, name) ?? "") !== "");
  return named ? natives.trim(natives.getAttribute(field, named)) : tagOf(field);
}

/**
 * The element that takes the keys, and the one whose text shows their effect when the page keeps that field out of
 * sight: the focused editable inside `element`, as in a component that wraps an input, or the focused field of its
 * widget; otherwise `element` itself, or the editing host around it.
 */
export function keyReceiver(element, containerSymbol) {
  const field = editingHost(element) ?? element;
  const active = focusedElement(element.ownerDocument, containerSymbol);
  const editable = isTextField(active) || active?.isContentEditable === true;
  if (editable && composedContains(field, active)) return { field: active, widget: field, ofWidget: false };
  const ofWidget = widgetOfFocus(element, containerSymbol);
  return ofWidget ? { ...ofWidget, ofWidget: true } : { field, widget: field, ofWidget: false };
}

/**
 * Whether the keys go through a field of a widget rather than into what was aimed at: the widget's own field outside
 * it, or one that the page keeps out of sight. Only there does the effect show somewhere else than in the field.
 */
export const goesThroughWidget = ({ field, widget, ofWidget }) => ofWidget || isConcealed(field, widget);

/** The box of `element` that its ancestors up to `widget` let show, clipped by each that hides its overflow. */
function shownBox(element, widget) {
  let { left, top, right, bottom } = boxOf(element);
  for (let node = parentInDocumentOf(element); node && right > left && bottom > top; node = parentInDocumentOf(node)) {
    const { overflowX, overflowY } = styleOf(node);
    if (overflowX !== "visible" || overflowY !== "visible") {
      const clip = boxOf(node);
      [left, top] = [Math.max(left, clip.left), Math.max(top, clip.top)];
      [right, bottom] = [Math.min(right, clip.right), Math.min(bottom, clip.bottom)];
    }
    if (node === widget) break;
  }
  return { width: right - left, height: bottom - top };
}

const isTransparent = (color) => natives.test(/^rgba\(.*,\s*0\)$|^transparent$/, color);

/**
 * Whether the page keeps the field that takes the keys out of sight, so that what they do shows only in what its
 * widget draws: the field, or an ancestor up to the widget, is transparent or hidden, its text has no colour, or its
 * ancestors clip it to nothing. The field of a plain form shows what it holds.
 */
export function isConcealed(field, widget) {
  if (field === widget) return false;
  const { width, height } = shownBox(field, widget);
  if (width <= 0 || height <= 0) return true;
  const style = styleOf(field);
  if (style.visibility !== "visible" || isTransparent(style.color)) return true;
  for (let node = field; node; node = parentInDocumentOf(node)) {
    if (styleOf(node).opacity === "0") return true;
    if (node === widget) break;
  }
  return false;
}

/**
 * The text in which typing shows: a field's value, an editing host's text, or, where the field is kept out of sight
 * or takes no text itself, the text of what the widget draws.
 */
export function shownText(field, widget) {
  if (isConcealed(field, widget) || !takesText(field)) return renderedTextOf(widget);
  return isTextField(field) ? String(field.value ?? "") : String(field.textContent ?? "");
}

/**
 * `secret` when the page says that the field, or the element that was aimed at, holds a password. `shown` is the text
 * in which the keys show: see shownText.
 */
export function stateOfField({ field, widget }, element = field) {
  const scope = natives.closest(field, "form") ?? field.parentElement ?? document.body;
  return {
    value: isTextField(field) ? String(field.value ?? "") : null,
    text: String(field.textContent ?? ""),
    scopeText: String(scope?.textContent ?? ""),
    shown: shownText(field, widget),
    secret: holdsPassword(field) || holdsPassword(element),
  };
}
