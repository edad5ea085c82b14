// Called by the host on a document, with the number of shadow roots that the browser finds in it and, where the
// registry held fewer, those roots: registers them, and answers whether the registry now holds them all.

import { container } from "../common/container.js";
import { attempt } from "../common/dom.js";

export default function (expected, ...roots) {
  return attempt(() => container().adoptShadowRoots?.(expected, roots) === true, false);
}
