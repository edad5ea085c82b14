export default function ({ x, y }) {
  window.scrollBy({ left: x, top: y, behavior: "instant" });
}
