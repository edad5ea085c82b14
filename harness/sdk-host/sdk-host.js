// Plays the SDK: starts the runtime, offers its methods, and serves its bridge requests on Playwright.

import { randomUUID } from "node:crypto";
import { EventEmitter } from "node:events";
import { Bridge } from "./bridge.js";
import { Interceptors } from "./interceptors.js";
import { RuntimeProcess } from "./runtime-process.js";
import { Session } from "./session.js";

const SHUTDOWN_LIMIT_MS = 60_000;

/** Emits "progress" with each "agent/progress" notification, and "served" after each bridge request. */
export class SdkHost extends EventEmitter {
  /** The process itself, for raw requests and bytes, its standard error and its exit. */
  runtime;
  intercept = new Interceptors();
  #bridge = new Bridge((params, attachment) => this.#sendEvent(params, attachment));
  #sessions = new Map();
  #shuttingDown = false;

  /** Spawns `command`, which is `{ executable, args, env }`. Call `stop` when done. */
  constructor(command) {
    super();
    this.runtime = new RuntimeProcess(command, (...request) => this.#serve(...request));
    this.runtime.on("notification", (method, params) => this.#onNotification(method, params));
  }

  hello() {
    return this.runtime.request("runtime/hello");
  }

  preflight(params = {}, control) {
    return this.runtime.request("session/preflight", params, control);
  }

  /** `browser.contextOptions` is given as an ordinary object. */
  startSession({ browser: { contextOptions, ...browser } = {}, ...params } = {}, control) {
    if (contextOptions) browser.contextOptions = this.#bridge.references.lend(contextOptions);
    return this.#openSession("session/start", { ...params, browser }, control);
  }

  /** Makes a session around a Playwright page that the caller owns. */
  attachSession(page, params, control) {
    return this.#openSession("session/attach", { ...params, page: this.#bridge.references.lend(page) }, control);
  }

  shutdown() {
    this.#shuttingDown = true;
    return this.runtime.request("runtime/shutdown");
  }

  /** `{ references, subscriptions, cdpSessions, browsers }`: what the runtime has not given back. */
  held() {
    return this.#bridge.held();
  }

  /** Shuts the runtime down, kills it if it hangs, and closes the browsers it left. Resolves with `{ code, signal }`. */
  async stop() {
    const watchdog = setTimeout(() => this.runtime.kill(), SHUTDOWN_LIMIT_MS);
    if (!this.#shuttingDown) this.shutdown().catch(() => this.runtime.endInput());
    const exit = await this.runtime.exited;
    clearTimeout(watchdog);
    await this.#bridge.close();
    return exit;
  }

  async #openSession(method, params, control) {
    const { sessionId, page } = await this.runtime.request(method, { sdkSessionId: randomUUID(), ...params }, control);
    const session = new Session(this.runtime, sessionId, () => this.#bridge.references.resolve(page, "Page"));
    this.#sessions.set(sessionId, session);
    return session;
  }

  async #serve(name, params, attachment) {
    try {
      return await this.intercept.run(name, params, () => this.#bridge.serve(name, params, attachment));
    } finally {
      this.emit("served");
    }
  }

  /** A page decides how large its events are, and one that fits no frame must not cost every session. */
  #sendEvent(params, attachment) {
    try {
      this.runtime.notify("bridge/event", params, attachment);
    } catch (error) {
      if (!(error instanceof RangeError)) throw error;
    }
  }

  #onNotification(method, params) {
    if (method !== "agent/progress") throw new Error(`unknown notification ${method}`);
    this.#sessions.get(params.sessionId)?.progress.push(params);
    this.emit("progress", params);
  }
}
