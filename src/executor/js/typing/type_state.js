import { stateOfField, typingField } from "../fragments/typing_field.js";

export default function (element, { containerSymbol }) {
  return stateOfField(typingField(element, containerSymbol), element);
}
