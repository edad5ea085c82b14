import { checkTarget } from "./confirm_target.js";

/**
 * The element that stands for the target by the check of `checkTarget`, from the same run of it: the located element
 * itself, or the one element of its list or container that stands in for it. Where none does, {verdict: "changed",
 * found, row, order} (with `displaced`, as the check tells it), which is no element, tells why.
 */
export default function (element, input) {
  const { element: standing, scope: _scope, ...answer } = checkTarget(element, input);
  return standing ?? answer;
}
