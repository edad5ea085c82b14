import { container, containerOf } from "../../../browser_assets/js/common/container.js";
import { lastPress, pressKeptFocus, refocusUnheard } from "../../../browser_assets/js/common/press_focus.js";
import { focusedElement } from "../fragments/composed_tree.js";

/**
 * After the focus click on `element`: the field that gave up the focus before it (release_focus.js) gets it back where
 * the focus now lies nowhere and a person's click would have left it in the field: no press came, or the page kept
 * the press from moving the focus. That is no focus that the click gave.
 */
export default function (element, { containerSymbol }) {
  const state = containerOf(element) ?? container();
  const released = state.__RELEASED_FOCUS__;
  state.__RELEASED_FOCUS__ = null;
  if (!released?.field.isConnected) return;
  const owner = released.field.ownerDocument;
  const focused = focusedElement(owner, containerSymbol);
  if (focused && focused !== owner.body && focused !== owner.documentElement) return;
  if (lastPress(state) === released.press || pressKeptFocus(state)) refocusUnheard(state, released.field);
}
