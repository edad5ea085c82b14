import { Standing } from "./confirm_target.js";

/**
 * The element itself while it is in the page. Once a page has rendered it anew, the one element of the document that
 * stands for the same target {label, tag, rowText, isAlike}, by the rule of `confirm_target.js`; else null.
 */
export default function (element, target) {
  if (element.isConnected) return element;
  const standing = new Standing(target).standing(document);
  return standing.length === 1 ? standing[0] : null;
}
