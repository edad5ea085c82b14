import { renderedTextOf } from "../../../browser_assets/js/common/dom.js";
import { natives } from "../../../browser_assets/js/common/natives.js";
import { isTextField, keyReceiver } from "../fragments/typing_field.js";

/**
 * Whether there is anything to clear before typing. A widget's field that keeps nothing itself holds what the widget
 * draws for the target.
 */
export default function (element, { containerSymbol }) {
  const { field, region, ofWidget } = keyReceiver(element, containerSymbol);
  if (ofWidget && natives.trim(renderedTextOf(region)) !== "") return true;
  if (isTextField(field)) return field.value !== "";
  return field.isContentEditable === true && natives.trim(field.textContent) !== "";
}
