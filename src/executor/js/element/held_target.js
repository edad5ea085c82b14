import { messageOf } from "../../../browser_assets/js/common/dom.js";
import { checkTarget } from "./confirm_target.js";

/**
 * Null while the element stands for the perceived target, else what it reads now: {found, row}, its `order`, and
 * `displaced` for a container that stands elsewhere than it was perceived.
 */
export function changeOf(element, identity) {
  const { verdict, element: standing, scope: _scope, ...seen } = checkTarget(element, identity);
  return verdict === "same" || standing === element ? null : seen;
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
