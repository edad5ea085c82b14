export function centreOf(box) {
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/** `low` wins when the bounds cross. */
export function clamp(value, low, high) {
  return Math.max(low, Math.min(high, value));
}
