// The typing scripts agree here on which element receives the keys and on what is recorded of it.

import { natives } from "../../../browser_assets/js/common/natives.js";
import { holdsPassword } from "../../../browser_assets/js/common/attributes.js";
import { container, containerOf } from "../../../browser_assets/js/common/container.js";
import { activeListenerCounts } from "../../../browser_assets/js/common/listeners.js";
import { lastPress, standingOf } from "../../../browser_assets/js/common/press_focus.js";
import {
  attempt,
  boxOf,
  isElement,
  isRendered,
  isSlot,
  renderedTextOf,
  styleOf,
  tagOf,
} from "../../../browser_assets/js/common/dom.js";
import {
  composedContains,
  composedDescendants,
  flatContains,
  flatParentInDocumentOf,
  focusedElement,
  shadowRootOf,
  shownDescendants,
} from "./composed_tree.js";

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

/** Whether typed characters become text in `element`: a text field that may be edited, or an editing host. */
export function takesText(element) {
  if (isTextField(element) && element.readOnly) return false;
  if (element instanceof HTMLTextAreaElement) return true;
  if (element instanceof HTMLInputElement) return !natives.test(TEXTLESS_INPUT_TYPES, element.type);
  return element?.isContentEditable === true;
}

/**
 * The fields that take what is typed through `element`: the element itself where it takes text, else the field that it
 * labels, else those that it holds, an editing host counted once with its paragraphs.
 */
function typedFieldsOf(element, containerSymbol) {
  if (takesText(element)) return [element];
  const labelled = attempt(() => (element instanceof HTMLLabelElement ? element.control : null), null);
  if (labelled) return takesText(labelled) ? [labelled] : [];
  return natives.filter(
    composedDescendants(element, containerSymbol),
    (inner) => takesText(inner) && inner.parentElement?.isContentEditable !== true,
  );
}

/**
 * Whether what is typed through `element` may be quoted: it goes into one field that takes text, and the page does not
 * treat that field as holding a password. Of an element whose keys may go anywhere else, nothing but the length of
 * the text is told.
 */
export function showsTyping(element, containerSymbol) {
  const fields = typedFieldsOf(element, containerSymbol);
  return fields.length === 1 && !holdsPassword(fields[0]);
}

const KEY_EVENTS = ["keydown", "keypress", "keyup", "beforeinput", "input"];

/** Whether the page listens on `element` itself for keys or for the text that they make. */
function handlesKeys(element) {
  const counts = activeListenerCounts(element);
  return natives.some(KEY_EVENTS, (type) => counts[type] > 0 || typeof element[`on${type}`] === "function");
}

/**
 * Whether `element` takes keys when it holds the focus: a text field, an editing host, an element that takes its text
 * through an EditContext, or any other element that can hold the focus and listens for keys itself, as a canvas editor
 * or a terminal does. An element that only a listener further up hears is not one: that listener serves many.
 */
export function takesKeys(element) {
  if (!element || takesText(element)) return Boolean(element);
  if (attempt(() => element.editContext, null)) return true;
  const focusable = element.tabIndex >= 0 || natives.hasAttribute(element, "tabindex");
  return focusable && handlesKeys(element);
}

/** Below this many square pixels, nothing of a field shows: the usual way of hiding one leaves it a pixel. */
const UNSEEN_AREA = 1;

/** Whether a style clips its element to nothing: a `clip` rectangle without area, or a `clip-path` inset by half. */
function isClippedAway({ position, clip, clipPath }) {
  const insets = natives.match(clipPath ?? "", /^inset\((\d+(?:\.\d+)?)%/);
  if (insets && Number(insets[1]) >= 50) return true;
  if (position !== "absolute" && position !== "fixed") return false;
  const edges = natives.match(clip ?? "", /-?\d+(?:\.\d+)?(?=px)/g);
  if (!edges || edges.length !== 4) return false;
  const [top, right, bottom, left] = natives.map(edges, Number);
  return Math.max(0, right - left) * Math.max(0, bottom - top) <= UNSEEN_AREA;
}

/**
 * Whether a person sees nothing of `field`: it is transparent, or clipped to nothing by a box around it, as an editor
 * keeps the field that takes its keys while it draws what they make elsewhere. The boxes around it are those that draw
 * it, up the flat tree: a component that shows the field through a slot hides it in its shadow root.
 */
export function isOutOfSight(field, containerSymbol) {
  let { left, top, right, bottom } = boxOf(field);
  for (let node = field; node; node = flatParentInDocumentOf(node, containerSymbol)) {
    const style = styleOf(node);
    if (Number(style.opacity) === 0 || isClippedAway(style)) return true;
    if (node !== field && (style.overflowX !== "visible" || style.overflowY !== "visible")) {
      const clip = boxOf(node);
      left = Math.max(left, clip.left);
      top = Math.max(top, clip.top);
      right = Math.min(right, clip.right);
      bottom = Math.min(bottom, clip.bottom);
    }
    if (Math.max(0, right - left) * Math.max(0, bottom - top) <= UNSEEN_AREA) return true;
  }
  return false;
}

/**
 * The innermost element above `element` that shows both `node` and `element`, up the flat tree of one document: a pane
 * in a component's shadow root that holds a field and shows the target through a slot is their widget, and not the
 * component around it. A target that shows the field through a slot of its own is part of its widget, not the widget.
 */
function sharedContainer(node, element, containerSymbol) {
  const around = new Set();
  for (
    let above = flatParentInDocumentOf(element, containerSymbol);
    above;
    above = flatParentInDocumentOf(above, containerSymbol)
  ) {
    around.add(above);
  }
  let container = flatParentInDocumentOf(node, containerSymbol);
  while (container && !around.has(container)) container = flatParentInDocumentOf(container, containerSymbol);
  return container;
}

/**
 * Whether `element` is one more element that takes keys, of its widget or of another: one that can hold the focus,
 * enabled, rendered and visible, if without area, as a field hidden by a size of nothing is. One of negative tabindex
 * that a person can neither see nor reach, as an editor's helper for input methods, is part of a widget's works; one
 * in sight is clicked into like any other.
 */
function isOtherReceiver(element, containerSymbol) {
  if (!takesKeys(element) || natives.matches(element, ":disabled")) return false;
  if (!attempt(() => isRendered(element), false) || styleOf(element).visibility !== "visible") return false;
  const isWorks = natives.hasAttribute(element, "tabindex") && element.tabIndex < 0;
  return !isWorks || !(natives.closest(element, '[aria-hidden="true"]') || isOutOfSight(element, containerSymbol));
}

/**
 * Whether `field` is the only element that `container` shows that takes keys, through the shadow roots of the
 * components in it, the target's own among them, and the slots that show content from outside it (see
 * isOtherReceiver); an editing host counts once.
 */
function holdsOnlyReceiver(container, field, containerSymbol) {
  const isOther = (other) =>
    !composedContains(field, other) &&
    other.parentElement?.isContentEditable !== true &&
    isOtherReceiver(other, containerSymbol);
  return !natives.some(shownDescendants(container, containerSymbol), isOther);
}

/**
 * Whether the last press of the pointer landed on `element` and `focused` took the focus after it: the focus that a
 * click on the target gave, and not one that stayed where it was, or that the page had put there before.
 */
function pressGaveFocus(element, focused, containerSymbol) {
  const press = lastPress(containerOf(element) ?? container());
  if (!press?.took || !composedContains(press.took, focused)) return false;
  // A page that takes the focus away on a press and gives it back has not moved it.
  if (press.from && composedContains(focused, press.from)) return false;
  if (natives.includes(press.path, element)) return true;
  // The window's path leaves out the slots of a closed shadow root that show what was pressed, and what holds them:
  // the press landed in `element` where it shows the innermost element of the path still in the page.
  const landed = natives.find(press.path, (node) => isElement(node) && node.isConnected);
  if (landed && flatContains(element, landed, containerSymbol)) return true;
  // From the window, a press in a closed shadow root landed on its host.
  const [innermost] = press.path;
  if (!isElement(innermost) || innermost.shadowRoot || !shadowRootOf(innermost, containerSymbol)) return false;
  return composedContains(innermost, element);
}

/**
 * The part of `widget` that draws `element`: the element below it in the flat tree that holds `element`, and not the
 * field, gutter or toolbar. A slot draws nothing itself, and its text is its fallback's: the element that it shows is
 * the part.
 */
function regionOf(element, widget, containerSymbol) {
  let region = element;
  for (
    let parent = flatParentInDocumentOf(region, containerSymbol);
    parent && parent !== widget;
    parent = flatParentInDocumentOf(parent, containerSymbol)
  ) {
    if (!isSlot(parent)) region = parent;
  }
  return region;
}

/**
 * The widget that `element` belongs to, when the focus sits in an element of that widget outside `element` that takes
 * keys: an editor takes its keys through a field of its own beside the lines that it draws, a grid through the editor
 * that it opens over a cell. The widget is the innermost element that holds both, and the focused element belongs to it
 * only when it is the one element there that takes keys: a form holds its other fields, a page its other widgets.
 *
 * The focus must also be what a click on `element` gave: the last press landed on it and the focus moved after it. A
 * focus that the click left where it was, or that the page put in the widget by itself, is not the target's. With
 * `held`, before the click that is to give the focus again, a press anywhere in the widget will do: it asks whether the
 * widget's own clicks put the focus where it is.
 *
 * Answers {widget, field, region}, with the part of the widget that draws `element`, or null when the focus is
 * elsewhere, within `element`, or in an editing host around a text field, whose keys then go to the host.
 */
export function widgetOfFocus(element, containerSymbol, { held = false } = {}) {
  const aimed = editingHost(element) ?? element;
  const field = focusedElement(element.ownerDocument, containerSymbol);
  const widget = field && widgetTakingKeys(aimed, field, containerSymbol);
  if (!widget || !pressGaveFocus(held ? widget : aimed, field, containerSymbol)) return null;
  return { widget, field, region: regionOf(aimed, widget, containerSymbol) };
}

/** A field shares at least this much of each side with the box of what it stands in for, unless it is thinner. */
const MIN_SHARED_PX = 1;

/**
 * Whether `field` stands where the element at `index` of the press's path stood as it was pressed: their boxes share
 * some area, or a field without area lies on that box. That box is moved as `place`, the element at `placeIndex` of the
 * path that is still in the page, has moved its content since, as a focus that scrolls the page moves it.
 */
function standsWhereItWas(field, press, index, place, placeIndex) {
  const then = press.standings[index];
  const placeThen = press.standings[placeIndex];
  if (!then || !placeThen) return false;
  const placeNow = standingOf(place);
  const dx = placeNow.box.left - placeNow.scrollLeft - (placeThen.box.left - placeThen.scrollLeft);
  const dy = placeNow.box.top - placeNow.scrollTop - (placeThen.box.top - placeThen.scrollTop);
  const box = boxOf(field);
  const width = Math.min(box.right, then.box.right + dx) - Math.max(box.left, then.box.left + dx);
  const height = Math.min(box.bottom, then.box.bottom + dy) - Math.max(box.top, then.box.top + dy);
  return width >= Math.min(MIN_SHARED_PX, box.width) && height >= Math.min(MIN_SHARED_PX, box.height);
}

/**
 * The field that a click on `element` gave the focus to, where the page has taken `element` away since and put the field
 * in its place, as a list does that opens an editor over the name clicked: the keys go to that field. In its place means
 * inside the innermost element around `element` at the press that is still in the page, and where `element` stood on
 * the screen as it was pressed: a page that renders its whole list anew leaves only the list's parent or the body
 * around, and a field of another widget there, as the page's search box, takes nothing. Null while `element` is in the
 * page, where the widget's rules hold (see widgetOfFocus), and where the focus did not move to a field that takes keys
 * after the press on `element`, as when it stayed where it was or the page put it there before.
 */
export function fieldInPlaceOf(element, containerSymbol) {
  if (element.isConnected) return null;
  const field = focusedElement(element.ownerDocument, containerSymbol);
  if (!takesKeys(field) || !pressGaveFocus(element, field, containerSymbol)) return null;
  const press = lastPress(containerOf(element) ?? container());
  const at = natives.indexOf(press.path, element);
  const placeIndex = natives.findIndex(press.path, (node, i) => i > at && isElement(node) && node.isConnected);
  if (placeIndex < 0) return null;
  const place = press.path[placeIndex];
  if (!composedContains(place, field) || !standsWhereItWas(field, press, at, place, placeIndex)) return null;
  return field;
}

/**
 * The widget of `element` whose keys `field` takes: the innermost element that holds both, where `field` lies outside
 * `element`, takes keys, and is the one element there that does. Null otherwise.
 */
export function widgetTakingKeys(element, field, containerSymbol) {
  if (!takesKeys(field) || composedContains(element, field) || composedContains(field, element)) return null;
  const widget = sharedContainer(field, element, containerSymbol);
  return widget && holdsOnlyReceiver(widget, field, containerSymbol) ? widget : null;
}

const NAMING_ATTRIBUTES = ["aria-label", "placeholder", "name", "id"];

/** What the page calls a field, for the model to find it: its label, placeholder, name or id, else its tag. */
export function fieldName(field) {
  const named = natives.find(NAMING_ATTRIBUTES, (name) => natives.trim(natives.getAttribute(field, name) ?? "") !== "");
  return named ? natives.trim(natives.getAttribute(field, named)) : tagOf(field);
}

/**
 * The element that takes the keys, and the region in which their effect shows: the focused element inside `element`
 * that takes keys, as in a component that wraps an input or an editor that takes its text through an EditContext, with
 * `element` as its region, or the focused receiver of its widget, with the part of the widget that draws `element`;
 * otherwise `element` itself, or the editing host around it.
 */
export function keyReceiver(element, containerSymbol) {
  const field = editingHost(element) ?? element;
  const active = focusedElement(element.ownerDocument, containerSymbol);
  if (active !== field && takesKeys(active) && composedContains(field, active)) {
    return { field: active, region: field, ofWidget: false };
  }
  const ofWidget = widgetOfFocus(element, containerSymbol);
  if (ofWidget) return { field: ofWidget.field, region: ofWidget.region, ofWidget: true };
  return { field, region: field, ofWidget: false };
}

/** The text that a field keeps itself: its value, or an editing host's text. */
export const ownText = (field) => (isTextField(field) ? String(field.value ?? "") : String(field.textContent ?? ""));

/**
 * The text that the element that takes the keys holds itself, where it tells: an EditContext's text, or the value or
 * text of a field in sight. Null for a field out of sight, whose value an editor uses as a buffer for the keys whose
 * text it draws elsewhere, and for an element that keeps no text.
 */
export function heldText(field, containerSymbol) {
  const editContext = attempt(() => field.editContext, null);
  if (editContext) return String(attempt(() => editContext.text, "") ?? "");
  if (!isTextField(field) && field.isContentEditable !== true) return null;
  return isOutOfSight(field, containerSymbol) ? null : ownText(field);
}

/**
 * `shown` is the text of the region in which the keys show, which is what the target's widget draws when the field
 * lies outside it; `held` is what the field holds itself, where it tells (see heldText), but for a password; `secret`
 * tells that the page says that the field, or the element that was aimed at, holds a password.
 */
export function stateOfField({ field, region }, element, containerSymbol) {
  const scope = natives.closest(field, "form") ?? field.parentElement ?? document.body;
  const secret = holdsPassword(field) || holdsPassword(element);
  return {
    value: isTextField(field) ? String(field.value ?? "") : null,
    text: String(field.textContent ?? ""),
    scopeText: String(scope?.textContent ?? ""),
    shown: field === region ? ownText(field) : renderedTextOf(region),
    held: secret ? null : heldText(field, containerSymbol),
    secret,
  };
}
