import { natives } from "../../../browser_assets/js/common/natives.js";
import { tagOf } from "../../../browser_assets/js/common/dom.js";
import { composedDescendants } from "../fragments/composed_tree.js";
import { Standing } from "./confirm_target.js";

/**
 * The elements of the page that stand for the target {label, tag, rowText, isAlike, containerSymbol}, by the rule of
 * `confirm_target.js`: those of the document and of every shadow root in it, as a component that renders its parts
 * anew renders them in its own root.
 */
export function standingInPage({ containerSymbol, ...target }) {
  const elements = composedDescendants(document.documentElement, containerSymbol);
  const tag = natives.toLowerCase(target.tag || "");
  return new Standing(target).standingAmong(
    tag ? natives.filter(elements, (element) => tagOf(element) === tag) : elements,
  );
}

/** The one element of the page that stands for the target, by `standingInPage`; null where none or several do. */
export function onlyStandingInPage(target) {
  const standing = standingInPage(target);
  return standing.length === 1 ? standing[0] : null;
}

/**
 * Whether the element is still in the page in its place: in its document, and, where it was perceived in a row told
 * apart by its text, in a row that still reads so. A list keyed by index that reorders its items gives the node to
 * another item. Rows told apart by their order alone are not read again: a drag reorders them by design.
 */
export function keptItsPlace(element, { containerSymbol: _symbol, rowOrder, ...target }) {
  if (!element.isConnected) return false;
  if (typeof rowOrder === "number" || !target.rowText) return true;
  return new Standing(target).standsFor(element);
}

/**
 * The element itself while it keeps its place. Once a page has rendered it anew, or given it to another item, the one
 * element of the page that stands for the same target; else null.
 */
export default function (element, target) {
  return keptItsPlace(element, target) ? element : onlyStandingInPage(target);
}
