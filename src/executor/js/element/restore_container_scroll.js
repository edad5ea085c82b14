import { natives } from "../../../browser_assets/js/common/natives.js";

/** Puts a container back where it stood when the target was found, so that a virtual list renders the target again. */
export default function ({ selector, top, left }) {
  const container = natives.querySelector(document, selector);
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
