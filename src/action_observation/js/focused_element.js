import { deepActiveElement } from "../../executor/js/fragments/composed_tree.js";

export default function ({ containerSymbol }) {
  return deepActiveElement(document, containerSymbol);
}
