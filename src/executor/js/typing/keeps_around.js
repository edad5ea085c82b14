import { ownText } from "../fragments/typing_field.js";
import { textBetween } from "../fragments/editor_parts.js";

/** Whether `element`, the editor around a part that was cleared, still holds what stood `around` that part. */
export default function (element, { around }) {
  return textBetween(ownText(element), around) !== null;
}
