export default function () {
  return { x: window.scrollX, y: window.scrollY };
}
