/** Lets `count` animation frames pass, then tells whether the element is still in its document. */
export default async function (element, count) {
  for (let frame = 0; frame < count; frame++) await new Promise((resolve) => requestAnimationFrame(resolve));
  return element.isConnected;
}
