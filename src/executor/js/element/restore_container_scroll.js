import { elementOnTheWay } from "../../../browser_assets/js/common/element_path.js";

/**
 * Puts a container back where it stood when the target was found, so that a virtual list renders the target again.
 * The container's selector names it through the shadow hosts it lies in, within its document: the page's or that of a
 * same-origin frame on the way of `path`, the target's element path.
 */
export default function ({ selector, top, left, path }) {
  const container = elementOnTheWay(selector, path);
  if (!container) return false;
  container.scrollTop = top;
  container.scrollLeft = left;
  try {
    container.dispatchEvent(new Event("scroll", { bubbles: false }));
  } catch {
    // The browser's own scroll event follows with the next frame.
  }
  return true;
}
