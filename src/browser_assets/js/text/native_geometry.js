// The text scripts run after a scan has ended and has switched the geometry cloak off.

import { container } from "../common/container.js";

/** Runs `measure` with the browser's own geometry functions, whatever the page has put in their place. */
export function withNativeGeometry(measure) {
  container().__domNativeCloak?.(true);
  try {
    return measure();
  } finally {
    container().__domNativeCloak?.(false);
  }
}
