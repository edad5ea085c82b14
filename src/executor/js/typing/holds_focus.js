import { composedContains, deepActiveElement } from "../fragments/composed_tree.js";
import { editingHost } from "../fragments/typing_field.js";

/** A paragraph of an editor is typed into through the editor, which is what holds the focus. */
export default function (element, { containerSymbol }) {
  const field = editingHost(element) ?? element;
  return composedContains(field, deepActiveElement(element.ownerDocument, containerSymbol));
}
