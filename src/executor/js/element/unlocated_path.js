import { unlocatedPath } from "./confirm_target.js";

/** Where the target's locator finds nothing, the path to the element that stands for it, by `unlocatedPath`. */
export default function (root, input) {
  return unlocatedPath(root, input);
}
