import { composedContains, deepActiveElement } from "../fragments/composed_tree.js";

export default function (element, { containerSymbol }) {
  return composedContains(element, deepActiveElement(element.ownerDocument, containerSymbol));
}
