/** The options in document order, which is the order of their indexes. */
export default function (element) {
  return [...element.querySelectorAll("option")].map((option) => ({
    text: option.textContent || "",
    value: option.getAttribute("value") || "",
  }));
}
