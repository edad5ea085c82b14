import { lookForUnlocated } from "./confirm_target.js";

/**
 * Where the target's locator finds nothing, the element that stands for it in its document or its restored container,
 * by `lookForUnlocated`, run on the document's root element. Where none does alone, {verdict, standing}, which is no
 * element, tells why.
 */
export default function (root, input) {
  const { element, scope: _scope, ...answer } = lookForUnlocated(root, input);
  return element ?? answer;
}
