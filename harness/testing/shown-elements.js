// What a capture must perceive of a page as it stands: the elements on show in the viewport that its hit testing
// finds. An element is found where a point made on its own box lands on it, or inside a shadow root, or a same-origin
// frame, on the way down from it; a control, which takes the pointer for what it holds, and a container that scrolls
// its content, which takes the wheel over it, also where the point lands on what it holds (not on content that a slot
// of its shows). A point's place on the box varies a little from capture to capture, so an element counts as on show
// only where every place that its centre point may take finds it: a plain element that its children cover, or one
// under another, is not on show. The box is the part of it that the containers around it show: a row cut by its
// scroller's edge is on show where the scroller shows at least as much of it as a scan probes.
//
// Paths are given in one form, `normalPath`: each document's own steps, without those of its root element.

import { withPageHelpers } from "./in-page.js";

const FRAME_MARKER = ">>F>>";

/** The path with each document's leading root steps left out, so that the forms with a doubled root step compare. */
export function normalPath(path) {
  return path
    .split(FRAME_MARKER)
    .map((group) => group.replace(/^(html\[1\]>)+/, ""))
    .join(FRAME_MARKER);
}

/**
 * {path, tag, text, around} of each element on show in `page` (a Playwright page) and in its frames of other origins,
 * where the page's viewport shows them. `path` is a `normalPath`; `around` holds the texts of the element's parents in
 * its document, nearest first, a few levels up.
 */
export async function shownElements(page) {
  const shownInPage = withPageHelpers(shownInDocument);
  const shown = await page.mainFrame().evaluate(shownInPage, { owner: null });
  for (const frame of page.frames()) {
    if (frame === page.mainFrame() || !(await isOfAnotherOrigin(frame))) continue;
    let entries = await frame.evaluate(shownInPage, { owner: null });
    // Up through each document on the way, where the frame's owner must stand at each point.
    for (let inner = frame; inner.parentFrame() && entries.length > 0; inner = inner.parentFrame()) {
      const owner = await inner.frameElement();
      entries = await inner.parentFrame().evaluate(shownInPage, { owner, entries });
    }
    shown.push(...entries);
  }
  return shown.map(({ path, tag, text, around }) => ({ path, tag, text, around }));
}

/** Whether the frame's document cannot be read from the document that holds it. */
async function isOfAnotherOrigin(frame) {
  const owner = await frame.frameElement().catch(() => null);
  if (!owner) return false;
  return frame.parentFrame().evaluate((element) => {
    try {
      return !element.contentDocument;
    } catch {
      return true;
    }
  }, owner);
}

/**
 * Runs in a document. Without `owner`: what is on show in it, with the points that find each element, in its viewport.
 * With `owner`, a frame's element of this document, and `entries` of that frame: those of them that stand at each of
 * their points in this document too, moved into its viewport and given their paths from here.
 */
function shownInDocument({ owner, entries }, { shadowOf, documentOf, boxOf, contentOriginOf, shownTextOf }) {
  // As a scan probes: inside a margin of the viewport, boxes of at least 6 px, the centre moved by up to 15% of the box.
  const MARGIN = 10;
  const TINY_PX = 6;
  const JITTER = { minimumSizePx: 8, share: 0.15, maximumPx: 6 };
  const MAX_NESTING = 30;
  /** Overflow below this is not scrolled through by a scan. */
  const MIN_OVERFLOW_PX = 10;

  /** The elements under a point, outermost first, down through shadow roots and same-origin frames. */
  function chainAt(owner, x, y, depth = 0) {
    const first = owner.elementFromPoint(x, y);
    if (!first || (depth > 0 && (first === owner.documentElement || first === owner.body))) return [];
    const chain = [first];
    while (chain.length <= MAX_NESTING) {
      const inner = shadowOf(chain.at(-1))?.elementFromPoint(x, y);
      if (!inner || chain.includes(inner)) break;
      chain.push(inner);
    }
    const frame = chain.at(-1);
    const inner = depth < MAX_NESTING ? documentOf(frame) : null;
    if (!inner) return chain;
    const box = boxOf(frame);
    if (x < box.left || x > box.right || y < box.top || y > box.bottom) return chain;
    const origin = contentOriginOf(frame);
    return [...chain, ...chainAt(inner, x - origin.x, y - origin.y, depth + 1)];
  }

  /** Whether `inner` is `element` or what it holds in the document or in its shadow roots; slotted content is not. */
  function isHeldBy(inner, element) {
    for (let node = inner; node; node = node.parentNode?.host ?? node.parentNode) if (node === element) return true;
    return false;
  }

  const CONTROL_ROLES = new Set(
    `button link tab option radio checkbox switch menuitem menuitemcheckbox menuitemradio combobox slider spinbutton
    treeitem`.split(/\s+/),
  );
  function takesInput(element) {
    const tag = element.localName;
    if (["button", "input", "select", "textarea", "summary"].includes(tag)) return true;
    if (tag === "a" && element.hasAttribute("href")) return true;
    if (CONTROL_ROLES.has((element.getAttribute("role") ?? "").toLowerCase())) return true;
    return element.hasAttribute("tabindex") || element.isContentEditable === true;
  }
  /** Whether the element scrolls its content, as the scan's containers do: the wheel over what it holds moves it. */
  function scrollsContent(element) {
    const { overflowX, overflowY } = getComputedStyle(element);
    const scrolls = (overflow, range) => /^(auto|scroll)$/.test(overflow) && range > MIN_OVERFLOW_PX;
    return (
      scrolls(overflowY, element.scrollHeight - element.clientHeight) ||
      scrolls(overflowX, element.scrollWidth - element.clientWidth)
    );
  }
  const takesPointer = (element) => {
    const { display, visibility, pointerEvents } = getComputedStyle(element);
    return display !== "none" && visibility !== "hidden" && visibility !== "collapse" && pointerEvents !== "none";
  };

  /** Whether a hit test at the point finds the element. */
  function findsAt(element, { x, y }) {
    const chain = chainAt(document, x, y);
    if (chain.includes(element)) return true;
    return (
      chain.length > 0 &&
      (takesInput(element) || scrollsContent(element)) &&
      takesPointer(element) &&
      chain.some((hit) => isHeldBy(hit, element))
    );
  }

  function pathOf(element) {
    const groups = [];
    let steps = [];
    for (let node = element; node;) {
      let index = 1;
      for (let sibling = node.previousElementSibling; sibling; sibling = sibling.previousElementSibling) {
        if (sibling.localName === node.localName) index++;
      }
      steps.unshift(`${node.localName}[${index}]`);
      const root = node.parentNode;
      if (node.parentElement) {
        node = node.parentElement;
        continue;
      }
      groups.unshift({ steps, marker: root?.host ? ">>S>>" : ">>F>>" });
      steps = [];
      // Given from here, a frame's owner is named within this document; the documents above name their own steps.
      const upward = root?.nodeType === 9 && !owner ? root.defaultView?.frameElement : null;
      node = root?.host ?? upward ?? null;
    }
    return groups
      .map(({ steps: group, marker }, index) => (index > 0 ? marker : "") + group.join(">"))
      .join("")
      .split(">>F>>")
      .map((group) => group.replace(/^(html\[1\]>)+/, ""))
      .join(">>F>>");
  }

  if (owner) {
    const origin = contentOriginOf(owner);
    const prefix = pathOf(owner);
    const moved = entries.map((entry) => ({
      ...entry,
      path: `${prefix}>>F>>${entry.path}`,
      points: entry.points.map(({ x, y }) => ({ x: x + origin.x, y: y + origin.y })),
    }));
    const inView = ({ x, y }) => x >= MARGIN && y >= MARGIN && x < innerWidth && y < innerHeight;
    return moved.filter(({ points }) =>
      points.every((point) => inView(point) && chainAt(document, point.x, point.y).includes(owner)),
    );
  }

  const elements = [];
  const collect = (root, depth) => {
    if (depth >= MAX_NESTING) return;
    for (const element of root.querySelectorAll("*")) {
      elements.push(element);
      const shadow = shadowOf(element);
      if (shadow) collect(shadow, depth + 1);
      const body = documentOf(element)?.body;
      if (body) collect(body, depth + 1);
    }
  };
  if (document.body) collect(document.body, 0);

  const originOf = (doc) => {
    const frame = doc === document ? null : doc.defaultView?.frameElement;
    if (!frame) return { x: 0, y: 0 };
    const outer = originOf(frame.ownerDocument);
    const inner = contentOriginOf(frame);
    return { x: outer.x + inner.x, y: outer.y + inner.y };
  };
  const region = { left: MARGIN + 1, top: MARGIN + 1, right: innerWidth - 2, bottom: innerHeight - 2 };
  /** The places that the centre point on one axis of a box may take. */
  const centres = (from, to) => {
    const amplitude = to - from >= JITTER.minimumSizePx ? Math.min((to - from) * JITTER.share, JITTER.maximumPx) : 0;
    const middle = Math.floor((from + to) / 2);
    const inside = (value) => Math.max(from + 1, Math.min(to - 1, Math.round(value)));
    return [...new Set([middle, middle - amplitude, middle + amplitude].map(inside))];
  };
  // What the parents of an element on show read, nearest first, each read once: what tells its row from others. As
  // many levels as the records' checker looks up for a detached record's row.
  const ROW_LEVELS = 6;
  const texts = new Map();
  const textOf = (node) => {
    if (!texts.has(node)) texts.set(node, shownTextOf(node)?.slice(0, 100) ?? null);
    return texts.get(node);
  };
  const aroundOf = (element) => {
    const around = [];
    let node = element.parentElement ?? element.parentNode?.host ?? null;
    for (; node && node !== node.ownerDocument.body && around.length < ROW_LEVELS;) {
      around.push(textOf(node));
      node = node.parentElement ?? node.parentNode?.host ?? null;
    }
    return around;
  };
  /**
   * The part of the element's box that the containers around it in its document show as they scroll, null where they
   * show less of it than a scan probes: a row cut by its scroller's edge is on show where the scroller shows it.
   */
  const shownPartOf = (element) => {
    let { left, top, right, bottom } = boxOf(element);
    const isCut = { x: false, y: false };
    const { body, documentElement } = element.ownerDocument;
    const parentOf = (node) => node.parentElement ?? node.parentNode?.host ?? null;
    for (let node = parentOf(element); node && node !== body && node !== documentElement; node = parentOf(node)) {
      if (!scrollsContent(node)) continue;
      const outer = boxOf(node);
      const [innerLeft, innerTop] = [outer.left + node.clientLeft, outer.top + node.clientTop];
      const [innerRight, innerBottom] = [innerLeft + node.clientWidth, innerTop + node.clientHeight];
      isCut.x ||= left < innerLeft || right > innerRight;
      isCut.y ||= top < innerTop || bottom > innerBottom;
      [left, top] = [Math.max(left, innerLeft), Math.max(top, innerTop)];
      [right, bottom] = [Math.min(right, innerRight), Math.min(bottom, innerBottom)];
    }
    const isTooThin = (isCut.x && right - left < TINY_PX) || (isCut.y && bottom - top < TINY_PX);
    return left >= right || top >= bottom || isTooThin ? null : { left, top, right, bottom };
  };
  const shown = [];
  for (const element of elements) {
    const own = boxOf(element);
    if (own.width < TINY_PX || own.height < TINY_PX) continue;
    const part = shownPartOf(element);
    if (!part) continue;
    const { x, y } = originOf(element.ownerDocument);
    const left = Math.max(part.left + x, region.left);
    const right = Math.min(part.right + x, region.right);
    const top = Math.max(part.top + y, region.top);
    const bottom = Math.min(part.bottom + y, region.bottom);
    if (left >= right || top >= bottom) continue;
    const points = centres(left, right).flatMap((px) => centres(top, bottom).map((py) => ({ x: px, y: py })));
    if (!points.every((point) => findsAt(element, point))) continue;
    const text = shownTextOf(element)?.slice(0, 100) ?? null;
    shown.push({ path: pathOf(element), tag: element.localName, text, around: aroundOf(element), points });
  }
  return shown;
}
