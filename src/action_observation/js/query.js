import { natives } from "../../browser_assets/js/common/natives.js";

/** The first element that matches. Null when there is none, and when the selector does not parse. */
export function query(selector) {
  try {
    return natives.querySelector(document, selector);
  } catch {
    return null;
  }
}
