import { natives } from "../../../browser_assets/js/common/natives.js";
import { attempt, childrenOf, isWithin, parentOf, tagOf } from "../../../browser_assets/js/common/dom.js";
import { answersTo } from "./perceived_target.js";

/** The steps from `container` down to `element`, each a tag and its place among the siblings of that tag. */
function pathWithin(container, element) {
  const steps = [];
  for (let node = element; node !== container; node = parentOf(node)) {
    const tag = tagOf(node);
    const position =
      natives.indexOf(
        natives.filter(childrenOf(parentOf(node)), (sibling) => tagOf(sibling) === tag),
        node,
      ) + 1;
    natives.unshift(steps, `${tag}:nth-of-type(${position})`);
  }
  return `:scope > ${natives.join(steps, " > ")}`;
}

/**
 * Finds the target by its identity within the container restored for it, where a list that renders later than the
 * container's scroll event has put it a few rows from where it was recorded. The element that answers to the target's
 * label and tag, as a selector from the container, or null when none or several do. An element that holds another one
 * that answers, as a list holds its rows, is not a candidate itself.
 */
export default function ({ selector, label, tag }) {
  const container = attempt(() => natives.querySelector(document, selector), null);
  if (!container || !tag) return null;
  const answering = natives.filter(
    attempt(() => [...natives.querySelectorAll(container, tag)], []),
    (element) => answersTo(element, { label, tag }).isSame,
  );
  const innermost = natives.filter(
    answering,
    (element) => !natives.some(answering, (other) => other !== element && isWithin(other, element)),
  );
  return innermost.length === 1 ? pathWithin(container, innermost[0]) : null;
}
