import { isRangeInput, rangeOf } from "../fragments/range_input.js";

export default function (element) {
  return isRangeInput(element) ? rangeOf(element) : null;
}
