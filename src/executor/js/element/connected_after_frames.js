/**
 * Lets at least `atLeastMs` of the page's own time and then `frames` animation frames pass, then tells whether the
 * element is still in its document. Timed in the page, the wait ends after whatever the page had timed to end before
 * it, however busy the machine is.
 */
export default async function (element, { frames, atLeastMs = 0 }) {
  if (atLeastMs > 0) await new Promise((resolve) => setTimeout(resolve, atLeastMs));
  for (let frame = 0; frame < frames; frame++) await new Promise((resolve) => requestAnimationFrame(resolve));
  return element.isConnected;
}
