import { renderedTextOf } from "../../../browser_assets/js/common/dom.js";
import { natives } from "../../../browser_assets/js/common/natives.js";
import { isOutOfSight, isTextField, keyReceiver, takesText } from "../fragments/typing_field.js";

/**
 * Whether there is anything to clear before typing. A receiver that shows nothing itself, as a widget's field out of
 * sight, or keeps no text at all, as one that takes it through an EditContext, holds what the target shows for it.
 */
export default function (element, { containerSymbol }) {
  const { field, region, ofWidget } = keyReceiver(element, containerSymbol);
  const drawnElsewhere = ofWidget || (field !== region && (!takesText(field) || isOutOfSight(field, containerSymbol)));
  if (drawnElsewhere && natives.trim(renderedTextOf(region)) !== "") return true;
  if (isTextField(field)) return field.value !== "";
  return field.isContentEditable === true && natives.trim(field.textContent) !== "";
}
