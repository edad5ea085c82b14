const TOLERANCE_PX = 2;

/** Puts the window back where it stood when the target was found, and answers whether it had to move. */
export default function ({ x, y }) {
  if (Math.abs(window.scrollX - x) <= TOLERANCE_PX && Math.abs(window.scrollY - y) <= TOLERANCE_PX) return false;
  window.scrollTo({ left: x, top: y, behavior: "instant" });
  return true;
}
