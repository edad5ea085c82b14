import { standingInPage } from "./stand_in.js";

/**
 * Null while the element is in its document. Once a page has rendered it anew, how many elements of the page, in its
 * shadow roots too, stand for the same target {label, tag, rowText, isAlike, containerSymbol}, by the rule of
 * `confirm_target.js`.
 */
export default function (element, target) {
  return element.isConnected ? null : standingInPage(target).length;
}
