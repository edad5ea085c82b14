import { isTextField, typingField } from "../fragments/typing_field.js";
import { natives } from "../../../browser_assets/js/common/natives.js";

/** Whether there is anything to clear before typing. */
export default function (element, { containerSymbol }) {
  const field = typingField(element, containerSymbol);
  if (isTextField(field)) return field.value !== "";
  return field.isContentEditable === true && natives.trim(field.textContent) !== "";
}
