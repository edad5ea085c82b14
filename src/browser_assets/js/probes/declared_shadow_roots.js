// Whether this document, or the document of a frame within it that this one can reach, may hold shadow roots that its
// markup declared and that its shadow registry does not hold yet. Each document so asked takes the capture to begin
// now.

import { containerOf } from "../common/container.js";
import { attempt } from "../common/dom.js";

function pendingIn(view) {
  const frameDocument = attempt(() => view.document, null);
  if (!frameDocument?.documentElement) return false;
  const state = attempt(() => containerOf(frameDocument.documentElement), null);
  let pending = attempt(() => state?.declaredShadowRootsPending?.() === true, false);
  for (let index = 0; index < view.frames.length; index++) {
    if (pendingIn(view.frames[index])) pending = true;
  }
  return pending;
}

export default function () {
  return pendingIn(window);
}
