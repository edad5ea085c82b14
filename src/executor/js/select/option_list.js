import { natives } from "../../../browser_assets/js/common/natives.js";

/** The options in document order, which is the order of their indexes. */
export default function (element) {
  return natives.map([...natives.querySelectorAll(element, "option")], (option) => ({
    text: option.textContent || "",
    value: natives.getAttribute(option, "value") || "",
  }));
}
