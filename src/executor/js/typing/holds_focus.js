import { composedContains, focusedElement } from "../fragments/composed_tree.js";
import { editingHost, fieldName, takesKeys, widgetOfFocus } from "../fragments/typing_field.js";

/**
 * True while the focus lies in `element`; the name of the element that holds it when that is the one element of the
 * widget that `element` belongs to that takes keys, and a click on `element` gave it the focus (see widgetOfFocus), as
 * when a grid's cell opens an editor on the first key. Else false, or `{elsewhere}` with the name of the element that
 * took the focus, if it takes keys, for the result to say where the typed keys may be.
 *
 * A paragraph of an editor is typed into through the editor, which is what holds the focus. A frame whose body is the
 * editor answers its body as the active element even when the focus is elsewhere, so the frame must hold it too.
 */
export default function (element, { containerSymbol }) {
  const field = editingHost(element) ?? element;
  const focused = focusedElement(element.ownerDocument, containerSymbol);
  if (composedContains(field, focused)) return true;
  if (widgetOfFocus(element, containerSymbol)) return fieldName(focused);
  return takesKeys(focused) ? { elsewhere: fieldName(focused) } : false;
}
