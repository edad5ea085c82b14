// Reads one frame's document as text with its structure, for retrieval. It keeps no state between evaluations, and
// leaves the page as it found it, but for the rows that a virtual list mounts while it is scrolled through.

import { attempt, tagOf } from "../../browser_assets/js/common/dom.js";
import { ShadowRoots } from "./nodes.js";
import { CaptureOutput, withoutUndefined } from "./output.js";
import { Presentation } from "./presentation.js";
import { sweepVirtualRegions } from "./virtual_regions.js";
import { walkTree } from "./walk.js";

/** Through the prototype, as a form, an image or an iframe of that name hides the property. */
const documentProperty = (name) => Reflect.get(Object.getPrototypeOf(document), name, document);

function pageGeometry() {
  const root = document.documentElement;
  const extent = (scrolled, client) => Math.max(scrolled ?? 0, client ?? 0);
  return {
    viewport: [Number(window.innerWidth) || 0, Number(window.innerHeight) || 0],
    document: [extent(root?.scrollWidth, root?.clientWidth), extent(root?.scrollHeight, root?.clientHeight)],
    scroll: [Number(window.scrollX) || 0, Number(window.scrollY) || 0],
    dpr: Number(window.devicePixelRatio) || 1,
  };
}

/** `charGuard` is the budget of source text, in UTF-16 code units. */
export default async function ({ charGuard }) {
  const output = new CaptureOutput(charGuard);
  const body = documentProperty("body");
  const root = body ?? document.documentElement;
  // Until the sweep scrolls, nothing changes in the page, and what the walk learnt of shadow roots and styles holds.
  const shadowRoots = new ShadowRoots();
  const presentation = new Presentation();
  if (root) walkTree(root, body ? "/html[1]/body[1]" : `/${tagOf(root)}[1]`, output, presentation, shadowRoots);
  const virtualOrderDeferred = body ? await sweepVirtualRegions(output, shadowRoots, presentation) : false;

  return withoutUndefined({
    units: output.units,
    frameSlots: output.frameSlots,
    warnings: output.warnings,
    truncated: output.truncated,
    virtualOrderDeferred,
    captureSupported: Boolean(root),
    title: documentProperty("title") || "",
    pageGeometry: attempt(pageGeometry),
  });
}
