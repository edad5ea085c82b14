// The CDP sessions that the runtime has opened: Playwright's own, and flat ones on targets that were auto-attached
// under them, for which Playwright has no public API.

import { EventEmitter } from "node:events";
import { sessionDetached } from "./errors.js";
import { RawSession } from "./playwright-internals.js";

/** Has the interface of Playwright's CDPSession. */
class FlatCdpSession extends EventEmitter {
  constructor(parent, sessionId) {
    super();
    this.raw = parent.child(sessionId, (method, params) => this.emit(method, params));
  }

  send(method, params) {
    return this.raw.send(method, params);
  }

  detach() {
    return this.raw.detach();
  }
}

export class CdpSessions {
  /** Session → `{ raw, children }`; `children` maps each attached session id to its FlatCdpSession, once made. */
  #states = new WeakMap();
  #attached = new Set();

  track(session) {
    if (this.#states.has(session)) return;
    const raw = session.raw ?? RawSession.behind(session);
    const children = new Map();
    this.#states.set(session, { raw, children });
    this.#forgetDetached();
    this.#attached.add(raw);

    raw.on("Target.attachedToTarget", ({ sessionId }) => children.set(sessionId, undefined));
    raw.on("Target.detachedFromTarget", ({ sessionId }) => {
      this.#dispose(children.get(sessionId));
      children.delete(sessionId);
    });
    session.once("close", () => this.#dispose(session));
  }

  /** Refuses an id that is not attached: Chrome's answers to it would never arrive. */
  flatSession(parent, sessionId) {
    const { raw, children } = this.#states.get(parent);
    if (raw.detached || !children.has(sessionId)) throw sessionDetached();
    if (!children.get(sessionId)) children.set(sessionId, new FlatCdpSession(raw, sessionId));
    return children.get(sessionId);
  }

  /** False for anything that is not a session. */
  isDetached(object) {
    return this.#states.get(object)?.raw.detached ?? false;
  }

  /** Never fails: a session that cannot be detached has already gone with its target. */
  async ensureDetached(session) {
    await this.#states
      .get(session)
      .raw.detach()
      .catch(() => {});
  }

  get attachedCount() {
    this.#forgetDetached();
    return this.#attached.size;
  }

  /** Chrome says nothing about the children of a session that ends. */
  #dispose(session) {
    const state = this.#states.get(session);
    state?.raw.dispose();
    state?.children.forEach((child) => this.#dispose(child));
  }

  #forgetDetached() {
    for (const raw of this.#attached) {
      if (raw.detached) this.#attached.delete(raw);
    }
  }
}
