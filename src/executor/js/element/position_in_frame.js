/** The element's top-left corner in the coordinates of its frame, or null when it belongs to the top document. */
export default function (element) {
  if (window === window.top) return null;
  const { x, y } = element.getBoundingClientRect();
  return { x, y };
}
