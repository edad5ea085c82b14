import { numberIn } from "../fragments/range_input.js";

export default function (element) {
  return element instanceof HTMLInputElement ? numberIn(element.value) : null;
}
