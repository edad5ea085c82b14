import { keyReceiver, stateOfField } from "../fragments/typing_field.js";

export default function (element, { containerSymbol }) {
  return stateOfField(keyReceiver(element, containerSymbol), element);
}
