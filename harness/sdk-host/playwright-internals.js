// Every use of Playwright's private API. The version is pinned; after an upgrade, start with
// tests/harness/playwright-internals.test.js.

import { sessionDetached } from "./errors.js";

/** Calls `listener` when `frame` commits a new document. The public "framenavigated" also fires for pushState. */
export function onNewDocument(frame, listener) {
  frame._eventEmitter.on("navigated", ({ newDocument, error }) => {
    if (newDocument && !error) listener();
  });
}

/** The protocol session inside Playwright's server, which a public CDPSession only fronts. */
export class RawSession {
  #session;

  /** Throws when `cdpSession` is already detached. */
  static behind(cdpSession) {
    return new RawSession(cdpSession._connection.toImpl(cdpSession)._session);
  }

  constructor(session) {
    this.#session = session;
  }

  get detached() {
    return this.#session._closed;
  }

  on(event, listener) {
    this.#session.on(event, listener);
  }

  /** Addresses a target that is attached under this session. `onEvent(method, params)` hears all its events. */
  child(sessionId, onEvent) {
    return new RawSession(this.#session.createChildSession(sessionId, onEvent));
  }

  async send(method, params) {
    try {
      return await this.#session.send(method, params);
    } catch (error) {
      throw error.type === "closed" ? sessionDetached() : error;
    }
  }

  /** Playwright's own detach first resumes the target, which lets a paused one run and hangs on a crashed one. */
  async detach() {
    if (this.detached) throw sessionDetached();
    const parent = new RawSession(this.#session._parentSession);
    await parent.send("Target.detachFromTarget", { sessionId: this.#session._sessionId });
    this.dispose();
  }

  /** Stops routing messages to the session and fails its unanswered commands. */
  dispose() {
    this.#session.dispose();
  }
}
