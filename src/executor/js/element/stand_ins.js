import { Standing } from "./confirm_target.js";

/**
 * Null while the element is in its document. Once a page has rendered it anew, how many elements of the document stand
 * for the same target {label, tag, rowText, isAlike}, by the rule of `confirm_target.js`.
 */
export default function (element, target) {
  return element.isConnected ? null : new Standing(target).standing(document).length;
}
