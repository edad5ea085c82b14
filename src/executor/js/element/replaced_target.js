import { attempt } from "../../../browser_assets/js/common/dom.js";
import { lookForUnlocated } from "./confirm_target.js";

/**
 * Null while the element is in its document. Once the page has taken it out, as a list does that replaces a block of
 * rows with markup that reads alike when it is scrolled, the one element that stands for the same target in its
 * document or restored container, by `lookForUnlocated`, as where the target's locator finds nothing; else null. A
 * node gone from a row that read nothing, or that its order alone told apart, was that node alone: nothing stands in
 * its place.
 */
export default function (element, input) {
  if (element.isConnected) return null;
  const root = attempt(() => element.ownerDocument.documentElement, null);
  if (!root) return null;
  return lookForUnlocated(root, input).element ?? null;
}
