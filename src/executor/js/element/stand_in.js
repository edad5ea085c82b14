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
 * The element itself while it is in the page. Once a page has rendered it anew, the one element of the page that
 * stands for the same target; else null.
 */
export default function (element, target) {
  return element.isConnected ? element : onlyStandingInPage(target);
}
