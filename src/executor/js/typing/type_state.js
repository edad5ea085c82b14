import { renderedTextOf } from "../../../browser_assets/js/common/dom.js";
import { withPartShown } from "../fragments/editor_parts.js";
import { keyReceiver, stateOfField } from "../fragments/typing_field.js";

/**
 * The state of the field that takes the keys, and of an editing host also the text that it shows, line by line. With
 * `around`, what stood around the part of the editor that was cleared by itself, what shows is what that part holds.
 */
export default function (element, { containerSymbol, around }) {
  const receiver = keyReceiver(element, containerSymbol);
  const state = withPartShown(stateOfField(receiver, element, containerSymbol), receiver.field, around);
  return receiver.field.isContentEditable === true ? { ...state, rendered: renderedTextOf(receiver.field) } : state;
}
