/** The first element that matches. Null when there is none, and when the selector does not parse. */
export function query(selector) {
  try {
    return document.querySelector(selector);
  } catch {
    return null;
  }
}
