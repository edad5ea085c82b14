// Holds the records of a perception to the page they describe. With the window, its containers and its frames scrolled
// back to where a record says that its element was found, the record's path and its selector must find that element,
// its box must lie where the element's box is, in the page's viewport, and what stands at its hit point must be the
// element or lie inside it. A check that cannot be made is a fault too.

const FRAME_MARKER = ">>F>>";
const TOLERANCE_PX = 2;
const BOX_KEYS = ["x", "y", "width", "height"];

/**
 * Answers one text for each record that does not describe its element truthfully; none when all do. The page, its
 * frames and its containers are scrolled back to where they were before.
 */
export async function untruthfulRecords(page, records) {
  const faults = [];
  const scrolls = new Scrolls();
  try {
    for (const record of records) {
      const fault = await checkRecord(page, record, scrolls).catch((error) => `cannot be checked: ${error.message}`);
      if (fault) faults.push(`${record.path} "${record.text}": ${fault}`);
    }
  } finally {
    await scrolls.putBack();
    await settle(page);
  }
  return faults;
}

/** Scrolls windows and containers, and remembers where each of them was at first. */
class Scrolls {
  #windows = new Map();
  #containers = [];

  async window(frame, { x = 0, y = 0 }) {
    const before = await frame.evaluate(
      (to) => {
        const at = { x: scrollX, y: scrollY };
        scrollTo({ left: to.x, top: to.y, behavior: "instant" });
        return at;
      },
      { x, y },
    );
    if (!this.#windows.has(frame)) this.#windows.set(frame, before);
  }

  /** Scrolls the closest container around one of `anchors` that `selector` names. Answers whether there is one. */
  async container(anchors, { selector, top = 0, left = 0 }) {
    for (const anchor of anchors) {
      const handle = (await anchor.evaluateHandle(containerAround, selector)).asElement();
      if (!handle) continue;
      await handle.evaluate(scrollElement, { top, left });
      this.#containers.push(handle);
      return true;
    }
    return false;
  }

  async putBack() {
    for (const handle of this.#containers.reverse()) await handle.evaluate(scrollElement, null).catch(() => {});
    for (const [frame, { x, y }] of this.#windows) {
      await frame.evaluate((to) => scrollTo({ left: to.x, top: to.y, behavior: "instant" }), { x, y }).catch(() => {});
    }
  }
}

/** Runs in the page: the closest element around `node`, across shadow roots and frames, that `selector` names. */
function containerAround(node, selector) {
  const parentOf = (child) =>
    child.parentElement ?? child.parentNode?.host ?? child.ownerDocument?.defaultView?.frameElement ?? null;
  for (let above = parentOf(node); above; above = parentOf(above)) if (above.matches(selector)) return above;
  return null;
}

/** Runs in the page: scrolls the container to `offsets`, or with null back to where it was first scrolled from. */
function scrollElement(container, offsets) {
  const start = "perceptionCheckStart";
  container[start] ??= { top: container.scrollTop, left: container.scrollLeft };
  const { top, left } = offsets ?? container[start];
  if (!offsets) delete container[start];
  container.scrollTop = top;
  container.scrollLeft = left;
  container.dispatchEvent(new Event("scroll"));
}

async function checkRecord(page, record, scrolls) {
  const found = await locate(page, record.path);
  if (typeof found === "string") return found;
  const scrolled = await scrollBack(page, record, found, scrolls);
  if (scrolled) return scrolled;
  await settle(page);

  // What a scrolled list shows is looked up again once it shows it.
  const element = await locate(page, record.path);
  if (typeof element === "string") return `${element}, once scrolled back`;
  const { handle } = element;
  const isSelected = await handle.evaluate((node, selector) => {
    const matches = node.getRootNode().querySelectorAll(selector);
    return matches.length === 1 && matches[0] === node;
  }, record.selector);
  if (!isSelected) return `its selector ${record.selector} does not find exactly it`;

  const box = await boxInPage(element);
  const offBy = BOX_KEYS.filter((key) => !(Math.abs(box[key] - record[key]) <= TOLERANCE_PX));
  if (offBy.length > 0) return `its box ${boxText(record)} is not the element's ${boxText(box)}`;

  const hit = await hitAt(page, { x: record.hitX, y: record.hitY }, element);
  return hit === null ? null : `at its hit point (${record.hitX}, ${record.hitY}) stands ${hit}`;
}

/** The element's box in the page's viewport: its box in its own document's, moved by the content origin of each frame. */
async function boxInPage({ handle, frames }) {
  const box = await handle.evaluate((node) => node.getBoundingClientRect().toJSON());
  for (const { owner } of frames) {
    const origin = await owner.evaluate(contentOrigin);
    box.x += origin.x;
    box.y += origin.y;
  }
  return box;
}

/** Runs in the page: where the content of a frame's owner element starts in its document's viewport. */
function contentOrigin(owner) {
  const box = owner.getBoundingClientRect();
  const style = getComputedStyle(owner);
  return {
    x: box.x + owner.clientLeft + parseFloat(style.paddingLeft),
    y: box.y + owner.clientTop + parseFloat(style.paddingTop),
  };
}

const boxText = ({ x, y, width, height }) => `(${[x, y, width, height].map(Math.round).join(", ")})`;

/**
 * Finds the element of `path`: {handle, frame, frames}, its frames being those that the path enters, outermost first,
 * each {path, frame, owner}. Answers a text when there is none.
 */
async function locate(page, path) {
  const documents = path.split(FRAME_MARKER);
  const frames = [];
  let frame = page.mainFrame();
  for (const [index, steps] of documents.entries()) {
    const handle = (await frame.evaluateHandle(elementOfPath, { steps, isTop: index === 0 })).asElement();
    if (!handle) return `its path finds nothing in ${index === 0 ? "the page" : `the frame ${frames.at(-1).path}`}`;
    if (index === documents.length - 1) return { handle, frame, frames };
    const inner = await handle.contentFrame();
    if (!inner) return `its frame ${documents.slice(0, index + 1).join(FRAME_MARKER)} has no document`;
    frames.push({ path: documents.slice(0, index + 1).join(FRAME_MARKER), frame: inner, owner: handle });
    frame = inner;
  }
  return "its path is empty";
}

/** Runs in the page: the element of one document's part of a path, which in the top document names its root twice. */
function elementOfPath({ steps, isTop }) {
  let node = document;
  for (const [index, group] of steps.split(">>S>>").entries()) {
    if (index > 0) node = node.shadowRoot;
    const names = group.split(">");
    for (const name of index === 0 && isTop ? names.slice(1) : names) {
      const [, tag, nth] = /^(.+)\[(\d+)\]$/.exec(name) ?? [];
      const alike = [...(node?.children ?? [])].filter((child) => child.tagName.toLowerCase() === tag);
      node = alike[Number(nth) - 1];
      if (!node) return null;
    }
  }
  return node === document ? null : node;
}

/** Scrolls the window, and each frame and container that the record names, to where its element was found. */
async function scrollBack(page, record, { handle, frames }, scrolls) {
  await scrolls.window(page.mainFrame(), { x: record.discoveryScrollX, y: record.discoveryScrollY });
  // The elements from which a container is looked for, innermost first: the element, then the owners of its frames.
  const anchors = [handle, ...frames.map(({ owner }) => owner).reverse()];
  if (record.discoveryContainerSelector && !(await scrolls.container(anchors, containerOf(record)))) {
    return `its container ${record.discoveryContainerSelector} is not around it`;
  }
  for (const entry of record.discoveryFrames ?? []) {
    const level = frames.findIndex(({ path }) => path === entry.framePath);
    if (level < 0) return `its frame ${entry.framePath} is not on its path`;
    await scrolls.window(frames[level].frame, { x: entry.discoveryScrollX, y: entry.discoveryScrollY });
    const within = [handle, ...frames.slice(level + 1).map(({ owner }) => owner)].reverse();
    if (entry.discoveryContainerSelector && !(await scrolls.container(within, containerOf(entry)))) {
      return `its container ${entry.discoveryContainerSelector} in ${entry.framePath} is not around it`;
    }
  }
  return null;
}

const containerOf = (place) => ({
  selector: place.discoveryContainerSelector,
  top: place.discoveryContainerScrollTop,
  left: place.discoveryContainerScrollLeft,
});

/**
 * Lets the page and its frames render what scrolling has brought into view. A frame of another site that the window
 * does not show is not rendered, and gets no animation frames, so a frame's wait is bounded.
 */
async function settle(page) {
  const frames = () =>
    new Promise((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(resolve));
      setTimeout(resolve, 100);
    });
  await Promise.all(page.frames().map((frame) => frame.evaluate(frames).catch(() => {})));
}

/**
 * Null when what stands at the point, in the page's viewport, is the element of `found` or lies inside it; else what
 * stands there. The point is followed into shadow roots and frames.
 */
async function hitAt(page, point, found) {
  let frame = page.mainFrame();
  let at = point;
  for (;;) {
    const hit = (await frame.evaluateHandle(deepestAt, at)).asElement();
    if (!hit) return "nothing";
    if (frame === found.frame && (await found.handle.evaluate(holds, hit))) return null;
    const inner = await hit.contentFrame();
    if (!inner) return hit.evaluate((node) => `<${node.localName}> "${node.textContent.trim().slice(0, 40)}"`);
    const origin = await hit.evaluate(contentOrigin);
    at = { x: at.x - origin.x, y: at.y - origin.y };
    frame = inner;
  }
}

/** Runs in the page: whether `node` is `element` or lies inside it, across shadow roots. */
function holds(element, node) {
  for (let above = node; above; above = above.parentElement ?? above.parentNode?.host) {
    if (above === element) return true;
  }
  return false;
}

/** Runs in the page: the innermost element at the point, through open shadow roots. */
function deepestAt({ x, y }) {
  let hit = document.elementFromPoint(x, y);
  while (hit?.shadowRoot) {
    const inner = hit.shadowRoot.elementFromPoint(x, y);
    if (!inner || inner === hit) break;
    hit = inner;
  }
  return hit;
}
