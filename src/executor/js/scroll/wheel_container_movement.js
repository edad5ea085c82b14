import { shortSelector } from "../fragments/hit_testing.js";
import { scrollPositionOf } from "../fragments/scrolling.js";

/** The movement of the first container of watch_wheel_containers.js that has moved since, or null. */
export default function (watched) {
  for (const { container, before } of watched) {
    const after = scrollPositionOf(container);
    if (container.isConnected && (after.left !== before.left || after.top !== before.top)) {
      return { before, after, desc: shortSelector(container) };
    }
  }
  return null;
}
