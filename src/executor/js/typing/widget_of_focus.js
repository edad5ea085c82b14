import { widgetOfFocus } from "../fragments/typing_field.js";

/**
 * The part of the widget that draws `element`, when the widget's own field took the focus from `element`, or null: see
 * widgetOfFocus. Typing holds it from then on, for the widget may draw `element` anew with each key.
 */
export default function (element, { containerSymbol }) {
  return widgetOfFocus(element, containerSymbol)?.region ?? null;
}
