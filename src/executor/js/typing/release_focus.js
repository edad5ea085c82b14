import { widgetOfFocus } from "../fragments/typing_field.js";

/**
 * Before the click that gives the focus to the target: an element of the target's widget that an earlier click on the
 * widget gave the focus gives it up. It takes the keys only if the click gives it the focus again, as a widget does
 * that hands its clicks to its own field. A focus that the page put anywhere by itself is left where it is.
 */
export default function (element, { containerSymbol }) {
  const ofWidget = widgetOfFocus(element, containerSymbol, { held: true });
  ofWidget?.field.blur();
}
