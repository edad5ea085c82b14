import { keptItsPlace, standingInPage } from "./stand_in.js";

/**
 * Null while the element keeps its place (`keptItsPlace`). Once a page has rendered it anew, or given it to another
 * item, how many elements of the page, in its shadow roots too, stand for the same target {label, tag, rowText,
 * rowOrder, isAlike, containerSymbol}, by the rule of `confirm_target.js`.
 */
export default function (element, target) {
  return keptItsPlace(element, target) ? null : standingInPage(target).length;
}
