import { messageOf } from "../../../browser_assets/js/common/dom.js";
import { checkTarget } from "./confirm_target.js";

/**
 * Null while the element stands for the perceived target, else what it reads now: {found, row}, with `displaced` for a
 * container that stands elsewhere than it was perceived.
 */
export function changeOf(element, identity) {
  const { verdict, element: standing, found, row, displaced } = checkTarget(element, identity);
  if (verdict === "same" || standing === element) return null;
  return displaced ? { found, row, displaced } : { found, row };
}

/**
 * The same as the element is acted on, at the press or the choice, where a check that cannot be made holds the action
 * back too: {unreadable} says why.
 */
export function changeAsActedOn(element, identity) {
  try {
    return changeOf(element, identity);
  } catch (thrown) {
    return { found: "", row: "", unreadable: messageOf(thrown) };
  }
}
