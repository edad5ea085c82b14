// The SDK's account of its pages: which have crashed, which document each frame shows, and which page succeeds a
// lost one. Playwright keeps none of this: a crashed page is not closed, and frames have no generations.

import { pageCrashed } from "./errors.js";
import { onNewDocument } from "./playwright-internals.js";

export class PageLifecycle {
  #trackedContexts = new WeakSet();
  /** Page → `{ crashed, onCrash }`, the latter being the set of waits to interrupt. */
  #pages = new WeakMap();
  #generations = new WeakMap();

  /** Watches `page` and every other page of its context, since any of them may become its successor. */
  track(page) {
    this.#trackPage(page);
    const context = page.context();
    if (this.#trackedContexts.has(context)) return;
    this.#trackedContexts.add(context);
    context.pages().forEach((sibling) => this.#trackPage(sibling));
    context.on("page", (opened) => this.#trackPage(opened));
  }

  /** "active", "crashed" or "closed". */
  status(page) {
    if (this.#pages.get(page).crashed) return "crashed";
    return page.isClosed() ? "closed" : "active";
  }

  /** Rises with each new document, counting from the first time that anyone asks. */
  generation(frame) {
    if (!this.#generations.has(frame)) {
      this.#generations.set(frame, 1);
      onNewDocument(frame, () => this.#generations.set(frame, this.#generations.get(frame) + 1));
    }
    return this.#generations.get(frame);
  }

  /** Settles as `work` does, unless the page crashes first: CDP on a crashed page never answers. */
  unlessCrashed(page, work) {
    const { onCrash } = this.#pages.get(page);
    return new Promise((resolve, reject) => {
      onCrash.add(reject);
      Promise.resolve(work)
        .then(resolve, reject)
        .finally(() => onCrash.delete(reject));
    });
  }

  livePages(context) {
    return context.pages().filter((page) => this.status(page) === "active");
  }

  /** The newest live page beside `lost`, if any. A page that closed may be about to be replaced; that is waited for. */
  async successor(lost, waitMs) {
    const context = lost.context();
    if (this.status(lost) === "closed" && this.livePages(context).length === 0 && waitMs > 0) {
      await context.waitForEvent("page", { timeout: waitMs }).catch(() => {});
    }
    return this.livePages(context).at(-1);
  }

  /** Maps each child frame of a live page to the structural key of its owner element, where that can be found. */
  async ownerKeys(page) {
    const children = page.frames().filter((frame) => frame.parentFrame());
    const entries = children.map(async (frame) => {
      const key = await this.unlessCrashed(page, ownerKey(frame)).catch(() => undefined);
      return [frame, key];
    });
    return new Map(await Promise.all(entries));
  }

  #trackPage(page) {
    if (this.#pages.has(page)) return;
    const state = { crashed: false, onCrash: new Set() };
    this.#pages.set(page, state);
    page.once("crash", () => {
      state.crashed = true;
      state.onCrash.forEach((interrupt) => interrupt(pageCrashed()));
    });
  }
}

async function ownerKey(frame) {
  const owner = await frame.frameElement();
  try {
    return await owner.evaluate(structuralKey);
  } finally {
    await owner.dispose();
  }
}

/** Runs in the page. Child positions from the top down, "s" marking one inside a shadow root: "0/1/4/0s/2". */
function structuralKey(element) {
  const positions = [];
  for (let node = element; node?.parentNode;) {
    const parent = node.parentNode;
    const inShadowRoot = parent.nodeType === parent.DOCUMENT_FRAGMENT_NODE;
    positions.unshift(Array.from(parent.children).indexOf(node) + (inShadowRoot ? "s" : ""));
    node = inShadowRoot ? parent.host : parent;
  }
  return positions.join("/");
}
