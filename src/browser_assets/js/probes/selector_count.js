// Counts the elements of the document that match a selector. An invalid selector fails the evaluation.

export default function (selector) {
  return document.querySelectorAll(selector).length;
}
