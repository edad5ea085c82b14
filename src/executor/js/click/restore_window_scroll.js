const TOLERANCE_PX = 2;

export default function ({ x, y }) {
  if (Math.abs(window.scrollX - x) > TOLERANCE_PX || Math.abs(window.scrollY - y) > TOLERANCE_PX) {
    window.scrollTo({ left: x, top: y, behavior: "instant" });
  }
}
