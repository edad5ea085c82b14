// The reads of a page that the checks of perceptions share. Each check runs in the page as one function, which
// Playwright sends there as its source text, so the helpers cannot be imported there: `withPageHelpers` joins their
// source to the check's, and the check is given them as its second argument.

/** Where `revealClosedRoots` leaves, in each window, a map of each host of a closed shadow root to that root. */
const CLOSED_ROOTS_SLOT = "galvertine-test-closed-roots";

/**
 * Has the browser show the page the closed shadow roots of its documents and of its frames' (those of a frame of
 * another process through a session of its own), so that the checks see them whether or not the runtime does.
 */
export async function revealClosedRoots(page) {
  const reveal = `function () {
    (globalThis[Symbol.for("${CLOSED_ROOTS_SLOT}")] ??= new WeakMap()).set(this.host, this);
  }`;
  for (const target of [page, ...page.frames().slice(1)]) {
    let session;
    try {
      session = await page.context().newCDPSession(target);
    } catch {
      continue;
    }
    try {
      // A tree whose JSON nests deeper than Chrome's serializer allows is read in parts.
      const closed = [];
      const below = [];
      const visit = (node, isTop) => {
        for (const shadow of node.shadowRoots ?? []) {
          if (shadow.shadowRootType === "closed") closed.push(shadow.backendNodeId);
          visit(shadow, false);
        }
        if (!isTop && !node.children && node.childNodeCount > 0) below.push(node.backendNodeId);
        for (const child of node.children ?? []) visit(child, false);
        if (node.contentDocument) visit(node.contentDocument, false);
      };
      const whole = await session.send("DOM.getDocument", { depth: -1, pierce: true }).catch(() => null);
      visit(whole?.root ?? (await session.send("DOM.getDocument", { depth: 100, pierce: true })).root, true);
      while (!whole && below.length > 0) {
        const { node } = await session.send("DOM.describeNode", {
          backendNodeId: below.pop(),
          depth: 100,
          pierce: true,
        });
        visit(node, true);
      }
      for (const backendNodeId of closed) {
        const { object } = await session.send("DOM.resolveNode", { backendNodeId });
        await session.send("Runtime.callFunctionOn", { objectId: object.objectId, functionDeclaration: reveal });
      }
    } finally {
      await session.detach().catch(() => {});
    }
  }
}

/** Runs in the page: the helpers that a check is given. */
function pageHelpers(closedRootsSlot) {
  // The shadow roots that the runtime knows of, closed ones too, are in its container object.
  const registry = Object.getOwnPropertySymbols(window)
    .map((symbol) => window[symbol])
    .find((value) => typeof value?.getShadowRoot === "function");
  const revealed = (host) => host.ownerDocument.defaultView?.[Symbol.for(closedRootsSlot)]?.get(host);
  /** The element's shadow root, open or closed; null for one without. */
  const shadowOf = (host) => host.shadowRoot ?? revealed(host) ?? registry?.getShadowRoot(host) ?? null;
  /** The document of a frame's owner element, when it can be read from here; else null. */
  const documentOf = (frame) => {
    try {
      return frame.contentDocument ?? null;
    } catch {
      return null;
    }
  };
  /**
   * The element's box as the browser lays it out. An element's class may answer `getBoundingClientRect` for it with
   * another's box (a menu with its open surface's), which is not where the element stands.
   */
  const boundingBox = Element.prototype.getBoundingClientRect;
  const boxOf = (element) => boundingBox.call(element);
  /** Where the document of an untransformed frame's owner element starts in this document's viewport. */
  const contentOriginOf = (frame) => {
    const box = boxOf(frame);
    const style = getComputedStyle(frame);
    return {
      x: box.x + frame.clientLeft + parseFloat(style.paddingLeft),
      y: box.y + frame.clientTop + parseFloat(style.paddingTop),
    };
  };
  /**
   * The element's text, collapsed; null where `innerText` does not read what it shows: an element that is or holds a
   * shadow host shows that host's shadow tree too.
   */
  const shownTextOf = (element) => {
    if (shadowOf(element) || [...element.querySelectorAll("*")].some(shadowOf)) return null;
    return (element.innerText ?? "").replace(/\s+/g, " ").trim();
  };
  return { shadowOf, documentOf, boxOf, contentOriginOf, shownTextOf };
}

/** A function for `evaluate` that calls `check(argument, helpers)` in the page. */
export function withPageHelpers(check) {
  const helpers = `(${pageHelpers})(${JSON.stringify(CLOSED_ROOTS_SLOT)})`;
  return new Function(`return (argument) => (${check})(argument, ${helpers})`)();
}
