/**
 * Puts the window back where it stood when the target was found, and answers whether it had to move: a window within
 * `tolerancePx` of there already shows what it showed then.
 */
export default function ({ x, y, tolerancePx }) {
  if (Math.abs(window.scrollX - x) <= tolerancePx && Math.abs(window.scrollY - y) <= tolerancePx) return false;
  window.scrollTo({ left: x, top: y, behavior: "instant" });
  return true;
}
