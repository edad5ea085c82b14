/** Whether the element or an ancestor takes part in HTML drag and drop. */
export default function (element) {
  for (let node = element; node; node = node.parentElement) {
    if (node instanceof HTMLElement && node.getAttribute("draggable") === "true") return true;
  }
  return false;
}
