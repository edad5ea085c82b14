import { attempt, childrenOf, isWithin, parentOf, tagOf } from "../../../browser_assets/js/common/dom.js";
import { answersTo } from "./perceived_target.js";

/** The steps from `container` down to `element`, each a tag and its place among the siblings of that tag. */
function pathWithin(container, element) {
  const steps = [];
  for (let node = element; node !== container; node = parentOf(node)) {
    const tag = tagOf(node);
    const position =
      childrenOf(parentOf(node))
        .filter((sibling) => tagOf(sibling) === tag)
        .indexOf(node) + 1;
    steps.unshift(`${tag}:nth-of-type(${position})`);
  }
  return `:scope > ${steps.join(" > ")}`;
}

/**
 * Finds the target by its identity within the container restored for it, where a list that renders later than the
 * container's scroll event has put it a few rows from where it was recorded. The element that answers to the target's
 * label and tag, as a selector from the container, or null when none or several do. An element that holds another one
 * that answers, as a list holds its rows, is not a candidate itself.
 */
export default function ({ selector, label, tag }) {
  const container = attempt(() => document.querySelector(selector), null);
  if (!container || !tag) return null;
  const answering = attempt(() => [...container.querySelectorAll(tag)], []).filter(
    (element) => answersTo(element, { label, tag }).isSame,
  );
  const innermost = answering.filter(
    (element) => !answering.some((other) => other !== element && isWithin(other, element)),
  );
  return innermost.length === 1 ? pathWithin(container, innermost[0]) : null;
}
