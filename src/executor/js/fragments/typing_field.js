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
 * The element that takes the keys, and the region in which their effect shows: the focused editable inside `element`,
 * as in a component that wraps an input, with `element` as its region, or the focused field of its widget, with the
 * part of the widget that draws `element`; otherwise `element` itself, or the editing host around it.
 */
export function keyReceiver(element, containerSymbol) {
  const field = editingHost(element) ?? element;
  const active = focusedElement(element.ownerDocument, containerSymbol);
  const editable = isTextField(active) || active?.isContentEditable === true;
  if (editable && composedContains(field, active)) return { field: active, region: field, ofWidget: false };
  const ofWidget = widgetOfFocus(element, containerSymbol);
  if (ofWidget) return { field: ofWidget.field, region: ofWidget.region, ofWidget: true };
  return { field, region: field, ofWidget: false };
}

/** The text that a field keeps itself: its value, or an editing host's text. */
export const ownText = (field) => (isTextField(field) ? String(field.value ?? "") : String(field.textContent ?? ""));

/**
 * `shown` is the text of the region in which the keys show, which is what the target's widget draws when the field
 * lies outside it; `secret` tells that the page says that the field, or the element that was aimed at, holds a
 * password.
 */
export function stateOfField({ field, region }, element = field) {
  const scope = natives.closest(field, "form") ?? field.parentElement ?? document.body;
  return {
    value: isTextField(field) ? String(field.value ?? "") : null,
    text: String(field.textContent ?? ""),
    scopeText: String(scope?.textContent ?? ""),
    shown: field === region ? ownText(field) : renderedTextOf(region),
    secret: holdsPassword(field) || holdsPassword(element),
  };
}
