import { composedContains, focusedElement } from "../fragments/composed_tree.js";
import { editingHost } from "../fragments/typing_field.js";

/**
 * A paragraph of an editor is typed into through the editor, which is what holds the focus. A frame whose body is the
 * editor answers its body as the active element even when the focus is elsewhere, so the frame must hold it too.
 */
export default function (element, { containerSymbol }) {
  const field = editingHost(element) ?? element;
  return composedContains(field, focusedElement(element.ownerDocument, containerSymbol));
}
