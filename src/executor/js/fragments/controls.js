import { natives } from "../../../browser_assets/js/common/natives.js";
import { tagOf } from "../../../browser_assets/js/common/dom.js";

const CONTROL_TAGS = new Set(["button", "a", "input", "select", "textarea", "summary", "option", "label"]);
const CONTROL_ROLES = new Set(
  natives.split("button link checkbox radio tab menuitem switch textbox combobox option slider treeitem", " "),
);

/** Whether the element's tag or role says that a user operates it. */
export function isControl(element) {
  return CONTROL_TAGS.has(tagOf(element)) || CONTROL_ROLES.has(natives.getAttribute(element, "role"));
}
