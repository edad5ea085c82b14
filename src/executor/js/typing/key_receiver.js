import { holdsPassword } from "../../../browser_assets/js/common/attributes.js";
import { renderedTextOf } from "../../../browser_assets/js/common/dom.js";
import { editingHost, fieldName, isTextField, widgetOfFocus } from "../fragments/typing_field.js";

/**
 * Where the keys will go: `field` names the field of the widget that took the focus from `element` (null when the
 * focus is in `element` or elsewhere), and `aimed` is the text of what was aimed at, which a clearing is to remove.
 * Nothing of a password leaves the page.
 */
export default function (element, { containerSymbol }) {
  const ofWidget = widgetOfFocus(element, containerSymbol);
  const aimed = editingHost(element) ?? element;
  const text = isTextField(aimed) ? String(aimed.value ?? "") : renderedTextOf(aimed);
  return { field: ofWidget ? fieldName(ofWidget.field) : null, aimed: holdsPassword(aimed) ? "" : text };
}
