// Switches the geometry cloak of the action bootstrap on (for `true` alone) or off.

import { container } from "../common/container.js";
import { attempt } from "../common/dom.js";

export default function (on) {
  attempt(() => container().__domNativeCloak?.(on === true));
  return true;
}
