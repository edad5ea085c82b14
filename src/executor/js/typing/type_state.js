import { renderedTextOf } from "../../../browser_assets/js/common/dom.js";
import { keyReceiver, stateOfField } from "../fragments/typing_field.js";

/** The state of the field that takes the keys, and of an editing host also the text that it shows, line by line. */
export default function (element, { containerSymbol }) {
  const receiver = keyReceiver(element, containerSymbol);
  const state = stateOfField(receiver, element);
  return receiver.field.isContentEditable === true ? { ...state, rendered: renderedTextOf(receiver.field) } : state;
}
