import { fieldName, widgetOfFocus } from "../fragments/typing_field.js";

/** The name of the field of the widget that took the focus from `element`; null when the focus is in it or elsewhere. */
export default function (element, { containerSymbol }) {
  const ofWidget = widgetOfFocus(element, containerSymbol);
  return ofWidget ? fieldName(ofWidget.field) : null;
}
