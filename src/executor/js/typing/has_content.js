import { renderedTextOf } from "../../../browser_assets/js/common/dom.js";
import { natives } from "../../../browser_assets/js/common/natives.js";
import { isConcealed, isTextField, keyReceiver } from "../fragments/typing_field.js";

/** Whether there is anything to clear before typing. A field kept out of sight holds what its widget shows. */
export default function (element, { containerSymbol }) {
  const { field, widget } = keyReceiver(element, containerSymbol);
  if (isConcealed(field, widget)) return natives.trim(renderedTextOf(widget)) !== "";
  if (isTextField(field)) return field.value !== "";
  return field.isContentEditable === true && natives.trim(field.textContent) !== "";
}
