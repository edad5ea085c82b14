import { natives } from "../../../browser_assets/js/common/natives.js";
import { parentOf } from "../../../browser_assets/js/common/dom.js";

/** Whether the element or an ancestor takes part in HTML drag and drop. */
export default function (element) {
  for (let node = element; node; node = parentOf(node)) {
    if (node instanceof HTMLElement && natives.getAttribute(node, "draggable") === "true") return true;
  }
  return false;
}
