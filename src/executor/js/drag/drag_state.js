import { isRangeInput, numberIn } from "../fragments/range_input.js";

/** What is compared before and after a drag to tell whether it did anything. */
export default function (element) {
  return {
    rangeValue: isRangeInput(element) ? numberIn(element.value) : null,
    outerHTML: String(element.outerHTML || ""),
  };
}
