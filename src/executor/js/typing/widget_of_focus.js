import { widgetOfFocus } from "../fragments/typing_field.js";

/** The widget whose own field took the focus from `element`, or null: see widgetOfFocus. */
export default function (element, { containerSymbol }) {
  return widgetOfFocus(element, containerSymbol)?.widget ?? null;
}
