// Puts the scroll position back, also on pages that have disabled `window.scrollTo`.

import { attempt } from "../common/dom.js";
import {
  assignOffsets,
  isAt,
  scrollOffsets,
  scrollPosition,
  scrollToPosition,
  shortWait,
  tellScrolled,
} from "../common/scrolling.js";

export default async function ({ x, y, useBodyScroll, hostManaged }) {
  const target = { x, y };
  const bodyScrolls = Boolean(useBodyScroll && document.body);
  const scrolled = bodyScrolls ? document.body : document;
  function restore() {
    const before = attempt(() => scrollOffsets(scrolled));
    attempt(() => scrollToPosition(target, bodyScrolls));
    if (!bodyScrolls) attempt(() => assignOffsets(document.scrollingElement ?? document.documentElement, target));
    // The page heard the scan's scrolling, and hears that it is back.
    attempt(() => tellScrolled(scrolled, before));
  }

  restore();
  if (!hostManaged) {
    await shortWait();
    restore();
  }
  const actual = scrollPosition(bodyScrolls);
  return { ok: isAt(actual, target), ...actual };
}
