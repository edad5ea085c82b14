// Counts the elements of the document that match a selector. An invalid selector fails the evaluation.

import { natives } from "../common/natives.js";

export default function (selector) {
  return natives.querySelectorAll(document, selector).length;
}
