import { widgetOfFocus } from "../fragments/typing_field.js";

/**
 * Before the click that gives the focus to the target: an element of the target's widget that holds the focus already,
 * by an earlier action or because the page left it there, gives it up. It takes the keys only if the click gives it
 * the focus again, as a widget does that hands its clicks to its own field.
 */
export default function (element, { containerSymbol }) {
  const ofWidget = widgetOfFocus(element, containerSymbol, { held: true });
  ofWidget?.field.blur();
}
