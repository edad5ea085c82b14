import { container, containerOf } from "../../../browser_assets/js/common/container.js";
import { lastPress } from "../../../browser_assets/js/common/press_focus.js";
import { isOutOfSight, widgetOfFocus } from "../fragments/typing_field.js";

/**
 * Before the click that gives the focus to the target: a field of the target's widget, out of sight, that an earlier
 * click on the widget gave the focus gives it up. It takes the keys only if the click gives it the focus again, as an
 * editor does that hands the clicks on its lines to a field of its own. A field in sight keeps the focus, as it does
 * for a person, who sees where it is; so does a focus that the page put anywhere by itself. restore_focus.js gives the
 * focus back where the click would have left it there.
 */
export default function (element, { containerSymbol }) {
  const state = containerOf(element) ?? container();
  state.__RELEASED_FOCUS__ = null;
  const ofWidget = widgetOfFocus(element, containerSymbol, { held: true });
  if (!ofWidget || !isOutOfSight(ofWidget.field, containerSymbol)) return;
  state.__RELEASED_FOCUS__ = { field: ofWidget.field, press: lastPress(state) };
  ofWidget.field.blur();
}
