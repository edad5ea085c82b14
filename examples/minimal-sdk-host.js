// A minimal SDK host for the Galvertine runtime, on playwright-core alone.
//
// It starts the runtime as a child process, speaks the framed JSON-RPC of docs/protocol.md on its standard input and
// output, and serves the bridge: the runtime's requests to act on Playwright objects in this process.
//
//   const host = await SdkHost.start({ executable: "build/release/bin/galvertine-runtime-local" });
//   host.on("progress", (params) => console.log(params.iteration, params.action));
//   const { sessionId } = await host.request("session/start", { sdkSessionId: "mine", apiKey, browser: {} });
//   const run = await host.request("agent/run", { sessionId, goal: "…" }, { signal });
//   await host.request("session/close", { sessionId });
//   const exitCode = await host.stop();

import { spawn } from "node:child_process";
import { EventEmitter } from "node:events";
import vm from "node:vm";
import playwright from "playwright-core";

/** The `major.minor` of the protocol that this host speaks; any patch is accepted. */
export const PROTOCOL_VERSION = "0.2";

const MAGIC = Buffer.from("GVR1");
const MAX_PART = 128 * 1024 * 1024;
const MAX_DEPTH = 512;
const BRIDGE_KEY = "$galvertineBridge";
const DROPPED_KEYS = new Set(["__proto__", "prototype", "constructor", BRIDGE_KEY]);
const OWNER_KEY_TIMEOUT_MS = 5000;
const EXIT_GRACE_MS = 5000;

// The kind of a reference is the first of these whose method the object has.
const KINDS = [
  ["Page", "mainFrame"],
  ["Frame", "childFrames"],
  ["Locator", "elementHandle"],
  ["FrameLocator", "frameLocator"],
  ["ElementHandle", "contentFrame"],
  ["JSHandle", "jsonValue"],
  ["BrowserContext", "newCDPSession"],
  ["Browser", "newContext"],
  ["BrowserType", "launch"],
  ["CDPSession", "detach"],
  ["Mouse", "wheel"],
  ["Keyboard", "insertText"],
  ["Response", "statusText"],
];

const kindOf = (value) =>
  typeof value === "function"
    ? "Function"
    : (KINDS.find(([, method]) => typeof value[method] === "function")?.[0] ?? "Object");

/** A failure of a bridge request, with the code that the runtime reads. */
class BridgeFailure extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

const failureOf = (error) =>
  error instanceof BridgeFailure ? error : new BridgeFailure("BRIDGE_CALL_FAILED", String(error?.message ?? error));

/** Marks a reference in a result that is not counted, as `parentFrame` of a capture state. */
class Uncounted {
  constructor(object) {
    this.object = object;
  }
}

const compile = (source) => vm.runInThisContext(`(${source.trimEnd().replace(/;$/, "")}\n)`);

// Runs in the parent document, given the frame's element: its position among its parent's element children, from the
// document's root element down, with an `s` behind a position directly inside a shadow root.
function ownerKey(element) {
  const positions = [];
  for (let node = element; node?.parentNode;) {
    const parent = node.parentNode;
    const inShadowRoot = parent.nodeType === parent.DOCUMENT_FRAGMENT_NODE;
    positions.unshift(Array.from(parent.children).indexOf(node) + (inShadowRoot ? "s" : ""));
    node = inShadowRoot ? parent.host : parent;
  }
  return positions.join("/");
}

/** The depth of a JSON value, counting only up to `limit + 1`. */
function depthOf(value, limit) {
  if (value === null || typeof value !== "object") return 0;
  if (limit <= 0) return 1;
  let deepest = 0;
  for (const member of Array.isArray(value) ? value : Object.values(value)) {
    deepest = Math.max(deepest, depthOf(member, limit - 1));
    if (deepest >= limit) break;
  }
  return deepest + 1;
}

export function encodeFrame(message, attachment = Buffer.alloc(0)) {
  const header = Buffer.from(JSON.stringify(message), "utf8");
  if (header.length > MAX_PART) throw new Error(`the message is ${header.length} bytes, above the frame's limit`);
  if (attachment.length > MAX_PART)
    throw new Error(`the attachment is ${attachment.length} bytes, above the frame's limit`);
  const prefix = Buffer.alloc(12);
  MAGIC.copy(prefix, 0);
  prefix.writeUInt32BE(header.length, 4);
  prefix.writeUInt32BE(attachment.length, 8);
  return Buffer.concat([prefix, header, attachment]);
}

/** Splits the runtime's output into frames. Throws on a broken frame. */
export class FrameReader {
  constructor(onFrame) {
    this.onFrame = onFrame;
    this.chunks = [];
    this.length = 0;
  }

  push(chunk) {
    this.chunks.push(chunk);
    this.length += chunk.length;
    while (this.length >= 12) {
      const prefix = this.bytes(12);
      if (!prefix.subarray(0, 4).equals(MAGIC)) throw new Error("broken frame from the runtime: bad magic");
      const headerLength = prefix.readUInt32BE(4);
      const attachmentLength = prefix.readUInt32BE(8);
      if (headerLength < 1 || headerLength > MAX_PART || attachmentLength > MAX_PART) {
        throw new Error("broken frame from the runtime: bad length");
      }
      const total = 12 + headerLength + attachmentLength;
      if (this.length < total) return;
      const whole = this.bytes(total);
      this.consume(total);
      this.onFrame(
        JSON.parse(whole.subarray(12, 12 + headerLength).toString("utf8")),
        whole.subarray(12 + headerLength),
      );
    }
  }

  bytes(count) {
    if (this.chunks[0].length < count) this.chunks = [Buffer.concat(this.chunks, this.length)];
    return this.chunks[0].subarray(0, count);
  }

  consume(count) {
    const rest = this.chunks[0].subarray(count);
    this.chunks = rest.length > 0 ? [rest, ...this.chunks.slice(1)] : this.chunks.slice(1);
    this.length -= count;
  }
}

/**
 * A target that Chrome attached, flattened, to a browser's CDP session. Playwright drops the messages of sessions that
 * it did not open, so this one is opened on the protocol session inside Playwright's server, which the public
 * CDPSession fronts. That is not Playwright's API: check it again before moving to another version of playwright-core.
 */
class FlatCdpSession extends EventEmitter {
  constructor(raw, sessionId) {
    super();
    this.raw = raw.createChildSession(sessionId, (method, params) => this.emit(method, params ?? {}));
  }

  get isDetached() {
    return Boolean(this.raw._closed);
  }

  async send(method, params) {
    if (this.isDetached) throw detachedError();
    try {
      return await this.raw.send(method, params);
    } catch (error) {
      throw error?.type === "closed" ? detachedError() : error;
    }
  }

  // The runtime never detaches a flat session; the end of its target does. The method makes its kind CDPSession.
  detach() {}
}

const detachedError = () => new BridgeFailure("BRIDGE_CDP_SESSION_DETACHED", "the CDP session is detached");

/** The runtime as a child process, and the SDK's side of its protocol. */
export class SdkHost extends EventEmitter {
  /**
   * Starts the runtime and checks, with `runtime/hello`, that it speaks this host's protocol.
   * `env` defaults to this process's environment, unchanged, as in production.
   */
  static async start({ executable, env = process.env, cwd, onLog, onBridge } = {}) {
    const child = spawn(executable, [], { env, cwd, stdio: ["pipe", "pipe", "pipe"] });
    const host = new SdkHost(child, { onLog, onBridge });
    try {
      await host.spawned;
      await host.hello();
    } catch (error) {
      await host.end();
      throw error;
    }
    return host;
  }

  /**
   * `onLog` hears each line of the runtime's standard error; `onBridge(request, reply)` each bridge request with the
   * reply sent for it, since the runtime's own log does not list them.
   */
  constructor(child, { onLog = () => {}, onBridge } = {}) {
    super();
    this.child = child;
    this.onLog = onLog;
    this.onBridge = onBridge;
    this.nextId = 1;
    this.pending = new Map(); // id of a request of ours → {method, resolve, reject}
    this.cancelled = new Map(); // id of a cancelled request → {method, cancel: its number among the cancels}
    this.cancels = 0;
    this.open = true;

    this.objectIds = new WeakMap(); // object → {id, kind}, for its whole life
    this.entries = new Map(); // id → {object, kind, count, lent}
    this.nextRef = 1;
    this.cdpSorts = new WeakMap(); // CDPSession → "context" | "browser"
    this.detachedSessions = new WeakSet();
    this.watchedSessions = new WeakSet();
    this.flatParents = new WeakMap(); // browser CDPSession → {raw, children: Map(session id → FlatCdpSession)}
    this.subscriptions = new Map(); // subscription id → {target, event, listener}
    this.pageStates = new WeakMap(); // Page → {crashed, crash: Promise}
    this.watchedContexts = new WeakSet();
    this.generations = new WeakMap(); // Frame → number of documents that it has shown since it was first watched
    this.browsers = new Set();

    this.register(playwright, true); // the root of bridge/root, never counted

    this.spawned = new Promise((resolve, reject) => {
      child.once("spawn", resolve);
      child.once("error", reject);
    });
    this.exited = new Promise((resolve) => {
      child.once("close", (code, signal) => {
        this.connectionEnded(new Error(`the runtime exited (${signal ?? code})`));
        resolve(code ?? signal);
      });
    });
    child.stdin.on("error", () => {});

    const reader = new FrameReader((message, attachment) => {
      try {
        this.dispatch(message, attachment);
      } catch (error) {
        this.onLog(`[host] ${error?.stack ?? error}`); // a listener's fault, not the runtime's
      }
    });
    child.stdout.on("data", (chunk) => {
      if (!this.open) return;
      try {
        reader.push(chunk);
      } catch (error) {
        // A broken frame from the runtime is a bug in it: stop reading and end it.
        this.onLog(`[host] ${error.message}`);
        this.connectionEnded(error);
        void this.end();
      }
    });
    let partial = "";
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (text) => {
      const lines = (partial + text).split("\n");
      partial = lines.pop();
      for (const line of lines) this.onLog(line);
    });
  }

  // ---- the SDK's requests

  /** Asks `runtime/hello`, and refuses a runtime whose protocol is of another `major.minor` than this host's. */
  async hello() {
    const info = await this.request("runtime/hello");
    const [major, minor] = String(info?.protocolVersion ?? "").split(".");
    if (`${major}.${minor}` !== PROTOCOL_VERSION) {
      throw new Error(
        `the runtime speaks protocol ${info?.protocolVersion}, and this host speaks ${PROTOCOL_VERSION}.x`,
      );
    }
    this.info = info;
    return info;
  }

  /**
   * Sends a request and answers its result; rejects with an Error whose `code` and `data` are the runtime's. An
   * aborted `signal` cancels the request, which then rejects with an AbortError, since the runtime sends no reply.
   */
  request(method, params, { signal } = {}) {
    if (!this.open) return Promise.reject(new Error("the runtime's connection is closed"));
    signal?.throwIfAborted();
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      const onAbort = () => {
        if (!this.pending.has(id)) return;
        this.pending.delete(id);
        this.cancelled.set(id, { method, cancel: this.cancels++ });
        this.write({ jsonrpc: "2.0", method: "runtime/cancel", params: { id } });
        reject(signal.reason ?? new DOMException("The request was cancelled", "AbortError"));
      };
      this.pending.set(id, {
        method,
        cancelsBefore: this.cancels,
        resolve: (result) => {
          signal?.removeEventListener("abort", onAbort);
          resolve(result);
        },
        reject: (error) => {
          signal?.removeEventListener("abort", onAbort);
          reject(error);
        },
      });
      signal?.addEventListener("abort", onAbort, { once: true });
      this.write({ jsonrpc: "2.0", id, method, ...(params === undefined ? {} : { params }) });
    });
  }

  /** A reference to an object of the SDK's own, such as the `page` of `session/attach`; never counted or released. */
  lend(object) {
    const entry = this.register(object, true);
    if (entry.kind === "Page") this.watchPage(object);
    return { [BRIDGE_KEY]: "reference", id: entry.id, kind: entry.kind };
  }

  /** What the host holds for the runtime: counted references by kind, subscriptions, and connected browsers. */
  held() {
    const references = {};
    for (const entry of this.entries.values()) {
      if (entry.count > 0) references[entry.kind] = (references[entry.kind] ?? 0) + entry.count;
    }
    return { references, subscriptions: this.subscriptions.size, browsers: this.browsers.size };
  }

  /** Asks the runtime to shut down, serves its bridge requests until it has exited, and answers its exit status. */
  async stop({ timeoutMs = 60000 } = {}) {
    if (this.open) {
      const reply = this.request("runtime/shutdown").catch(() => {});
      const timer = setTimeout(() => this.child.stdin.end(), timeoutMs);
      await reply;
      const killer = setTimeout(() => this.child.kill("SIGKILL"), timeoutMs);
      const code = await this.exited;
      clearTimeout(timer);
      clearTimeout(killer);
      await this.closeBrowsers();
      return code;
    }
    return this.end();
  }

  /** Ends the connection: closes the runtime's input, kills it if it has not exited within a few seconds. */
  async end() {
    this.child.stdin.end();
    const killer = setTimeout(() => this.child.kill("SIGKILL"), EXIT_GRACE_MS);
    const code = await this.exited;
    clearTimeout(killer);
    await this.closeBrowsers();
    return code;
  }

  // Once the runtime is gone, the browsers that it left are the SDK's to close.
  async closeBrowsers() {
    await Promise.all([...this.browsers].map((browser) => browser.close().catch(() => {})));
  }

  connectionEnded(error) {
    if (!this.open) return;
    this.open = false;
    for (const { reject } of this.pending.values()) reject(error);
    this.pending.clear();
  }

  write(message, attachment) {
    if (!this.open) return;
    this.child.stdin.write(encodeFrame(message, attachment));
  }

  dispatch(message, attachment) {
    if (message.method !== undefined && message.id !== undefined) {
      void this.serveBridge(message, attachment);
    } else if (message.method !== undefined) {
      if (message.method === "agent/progress") this.emit("progress", message.params);
    } else {
      this.settle(message);
    }
  }

  settle({ id, result, error }) {
    const waiting = this.pending.get(id);
    if (waiting) {
      this.pending.delete(id);
      // The runtime handles a cancel before any request that follows it, and writes its replies in order: no late
      // reply can follow the reply to a request sent after the cancel.
      for (const [cancelledId, { cancel }] of this.cancelled) {
        if (cancel < waiting.cancelsBefore) this.cancelled.delete(cancelledId);
      }
      if (error) waiting.reject(Object.assign(new Error(error.message), { code: error.code, data: error.data }));
      else waiting.resolve(result);
      return;
    }
    // A late reply of a cancelled request: a session that it opened stays open until it is closed.
    const { method } = this.cancelled.get(id) ?? {};
    if (method === undefined) return;
    this.cancelled.delete(id);
    if (!error && (method === "session/start" || method === "session/attach") && result?.sessionId) {
      this.request("session/close", { sessionId: result.sessionId }).catch(() => {});
    }
  }

  // ---- references

  register(object, lent = false) {
    let known = this.objectIds.get(object);
    if (!known) {
      known = { id: `ref-${this.nextRef++}`, kind: kindOf(object) };
      this.objectIds.set(object, known);
    }
    let entry = this.entries.get(known.id);
    if (!entry || entry.object !== object) {
      entry = { object, kind: known.kind, count: 0, lent };
      this.entries.set(known.id, entry);
    }
    entry.lent ||= lent;
    return { id: known.id, ...entry, entry };
  }

  resolve(reference) {
    const entry = this.entries.get(reference?.id);
    if (!entry) throw new BridgeFailure("BRIDGE_UNKNOWN_REFERENCE", `unknown reference ${reference?.id}`);
    return entry.object;
  }

  release(targets) {
    let released = 0;
    for (const target of Array.isArray(targets) ? targets : []) {
      const entry = this.entries.get(target?.id);
      if (!entry || entry.count === 0) continue;
      entry.count -= 1;
      released += 1;
      if (entry.count === 0 && !entry.lent) {
        this.entries.delete(target.id);
        this.free(entry.object, entry.kind);
      }
    }
    return { released };
  }

  // Frees what the runtime no longer holds. Pages, contexts, browsers and the Disposable of addInitScript are never
  // closed or disposed here: the runtime closes what it means to with bridge/call.
  free(object, kind) {
    if (kind === "JSHandle" || kind === "ElementHandle") {
      object.dispose().catch(() => {});
    } else if (kind === "CDPSession" && this.cdpSorts.get(object) === "context" && !this.detachedSessions.has(object)) {
      this.detachedSessions.add(object);
      object.detach().catch(() => {});
    }
  }

  // ---- values

  decode(value, attachment) {
    if (Array.isArray(value)) return value.map((element) => this.decode(element, attachment));
    if (value === null || typeof value !== "object") return value;
    switch (value[BRIDGE_KEY]) {
      case undefined:
        return Object.fromEntries(Object.entries(value).map(([key, member]) => [key, this.decode(member, attachment)]));
      case "reference":
        return this.resolve(value);
      case "function":
        return compile(String(value.source));
      case "attachment": {
        const { offset, length } = value;
        if (!Number.isInteger(offset) || !Number.isInteger(length) || offset < 0 || length < 0) {
          throw new BridgeFailure("BRIDGE_BAD_REQUEST", "bad attachment slice");
        }
        if (offset + length > attachment.length)
          throw new BridgeFailure("BRIDGE_BAD_REQUEST", "attachment slice out of range");
        return Buffer.from(attachment.subarray(offset, offset + length));
      }
      case "undefined":
        return undefined;
      case "nonFiniteNumber":
        return Number(value.value);
      case "bigint":
        return BigInt(value.value);
      case "date":
        return new Date(value.value);
      case "regexp":
        return new RegExp(value.source, value.flags);
      case "error":
        return Object.assign(new Error(value.message), {
          name: value.name,
          ...(value.stack ? { stack: value.stack } : {}),
        });
      default:
        throw new BridgeFailure("BRIDGE_BAD_REQUEST", `unknown bridge value ${value[BRIDGE_KEY]}`);
    }
  }

  /**
   * Encodes a result. References are named but not yet counted: `handouts` collects the objects to count once the
   * reply is known to fit in a frame, and `slices` the bytes of the attachment.
   */
  encode(value, out, depth) {
    if (value === null || typeof value === "boolean" || typeof value === "string") return value;
    if (typeof value === "number" && Number.isFinite(value)) return value;
    // Everything else travels as an object, a level of the frame's nesting.
    if (depth > MAX_DEPTH) throw new BridgeFailure("BRIDGE_CALL_FAILED", "the result is nested too deeply for a frame");
    if (value === undefined) return { [BRIDGE_KEY]: "undefined" };
    if (typeof value === "number") return { [BRIDGE_KEY]: "nonFiniteNumber", value: String(value) };
    if (typeof value === "bigint") return { [BRIDGE_KEY]: "bigint", value: value.toString() };
    if (value instanceof Uncounted) return this.reference(value.object);
    if (Array.isArray(value)) return value.map((element) => this.encode(element, out, depth + 1));
    if (value instanceof Date) return { [BRIDGE_KEY]: "date", value: value.toISOString() };
    if (value instanceof RegExp) return { [BRIDGE_KEY]: "regexp", source: value.source, flags: value.flags };
    if (value instanceof Error) {
      return {
        [BRIDGE_KEY]: "error",
        name: value.name,
        message: value.message,
        ...(value.stack ? { stack: value.stack } : {}),
      };
    }
    if (value instanceof Uint8Array) {
      const slice = { [BRIDGE_KEY]: "attachment", offset: out.attachmentLength, length: value.length };
      out.slices.push(value);
      out.attachmentLength += value.length;
      return slice;
    }
    const prototype = typeof value === "object" ? Object.getPrototypeOf(value) : undefined;
    if (prototype === Object.prototype || prototype === null) {
      const members = Object.entries(value).filter(([key]) => !DROPPED_KEYS.has(key));
      return Object.fromEntries(members.map(([key, member]) => [key, this.encode(member, out, depth + 1)]));
    }
    out.handouts.push(value);
    return this.reference(value);
  }

  reference(object) {
    let known = this.objectIds.get(object);
    if (!known) {
      known = { id: `ref-${this.nextRef++}`, kind: kindOf(object) };
      this.objectIds.set(object, known);
    }
    return { [BRIDGE_KEY]: "reference", id: known.id, kind: known.kind };
  }

  handOut(object) {
    const { entry, kind } = this.register(object);
    entry.count += 1;
    if (kind === "Page") this.watchPage(object);
    else if (kind === "Frame") this.watchPage(object.page());
    else if (kind === "BrowserContext") this.watchContext(object);
    else if (kind === "Browser" && !this.browsers.has(object)) {
      this.browsers.add(object);
      object.once("disconnected", () => this.browsers.delete(object));
    } else if (kind === "CDPSession" && !(object instanceof FlatCdpSession) && !this.watchedSessions.has(object)) {
      // Playwright's CDPSession says that it is detached only by its "close" event.
      this.watchedSessions.add(object);
      object.once("close", () => this.detachedSessions.add(object));
    }
  }

  // ---- the bridge

  async serveBridge({ id, method, params }, attachment) {
    let reply;
    let answer;
    try {
      const serve = BRIDGE_METHODS[method];
      if (!serve) throw new BridgeFailure("BRIDGE_BAD_REQUEST", `unknown bridge method ${method}`);
      const result = await serve.call(this, params ?? {}, attachment);
      const out = { handouts: [], slices: [], attachmentLength: 0 };
      const encoded = this.encode(result, out, 2);
      const bytes = encodeFrame({ jsonrpc: "2.0", id, result: encoded }, Buffer.concat(out.slices));
      for (const object of out.handouts) this.handOut(object);
      reply = bytes;
      answer = { result: encoded };
    } catch (error) {
      const { code, message } = failureOf(error);
      answer = { error: { code, message } };
      reply = encodeFrame({ jsonrpc: "2.0", id, ...answer });
    }
    this.onBridge?.({ id, method, params }, answer);
    if (this.open) this.child.stdin.write(reply);
  }

  sendEvent(subscriptionId, event, payload, args = [payload ?? {}]) {
    if (!this.subscriptions.has(subscriptionId) || !this.open) return;
    // message, params, args, then the payload: what is deeper than a frame allows cannot be sent, and is dropped.
    if (depthOf(payload, MAX_DEPTH - 3) > MAX_DEPTH - 3) return;
    let bytes;
    try {
      bytes = encodeFrame({
        jsonrpc: "2.0",
        method: "bridge/event",
        params: { subscriptionId, event, args },
      });
    } catch {
      return;
    }
    this.child.stdin.write(bytes);
  }

  // ---- pages

  watchPage(page) {
    if (this.pageStates.has(page)) return;
    let markCrashed;
    const state = { crashed: false, crash: new Promise((resolve) => (markCrashed = resolve)) };
    this.pageStates.set(page, state);
    page.on("crash", () => {
      state.crashed = true;
      markCrashed(new BridgeFailure("BRIDGE_PAGE_CRASHED", "the page crashed"));
    });
    for (const frame of page.frames()) this.generationOf(frame);
    page.on("frameattached", (frame) => this.generationOf(frame));
    this.watchContext(page.context());
  }

  watchContext(context) {
    if (this.watchedContexts.has(context)) return;
    this.watchedContexts.add(context);
    context.on("page", (page) => this.watchPage(page));
    for (const page of context.pages()) this.watchPage(page);
  }

  statusOf(page) {
    this.watchPage(page);
    if (this.pageStates.get(page).crashed) return "crashed";
    return page.isClosed() ? "closed" : "active";
  }

  // Counts the documents that a frame commits. Playwright's public "framenavigated" also fires for history.pushState
  // and fragment changes; its frames' internal "navigated" event tells a new document apart.
  generationOf(frame) {
    let generation = this.generations.get(frame);
    if (generation === undefined) {
      generation = 1;
      this.generations.set(frame, generation);
      frame._eventEmitter.on("navigated", ({ newDocument, error }) => {
        if (newDocument && !error) this.generations.set(frame, this.generations.get(frame) + 1);
      });
    }
    return generation;
  }

  raceCrash(page, promise) {
    this.watchPage(page);
    return Promise.race([promise, this.pageStates.get(page).crash.then((failure) => Promise.reject(failure))]);
  }

  async ownerKeyOf(frame, page) {
    let timer;
    const lookup = frame.frameElement().then((element) =>
      element.evaluate(ownerKey).finally(() => {
        element.dispose().catch(() => {});
      }),
    );
    const timeout = new Promise((resolve) => (timer = setTimeout(resolve, OWNER_KEY_TIMEOUT_MS)));
    try {
      const key = await Promise.race([this.raceCrash(page, lookup), timeout]);
      return typeof key === "string" ? key : undefined;
    } catch {
      return undefined;
    } finally {
      clearTimeout(timer);
      lookup.catch(() => {});
    }
  }

  isAlive(page) {
    return this.statusOf(page) === "active";
  }

  trackFlatSessions(browserSession) {
    // Listen on the protocol session behind the browser's CDPSession from the moment that it is handed out, and
    // note each target that Chrome attaches to it and each that it detaches.
    const raw = browserSession._connection.toImpl(browserSession)._session;
    const children = new Map();
    raw.on("Target.attachedToTarget", ({ sessionId }) => children.set(sessionId, undefined));
    raw.on("Target.detachedFromTarget", ({ sessionId }) => {
      children.get(sessionId)?.raw.dispose();
      children.delete(sessionId);
    });
    browserSession.once("close", () => {
      for (const child of children.values()) child?.raw.dispose();
      children.clear();
    });
    this.flatParents.set(browserSession, { raw, children });
  }

  // Names the successor of a lost page by the lost page's id: the entry, with its count, now holds the successor.
  rebind(id, lost, successor) {
    const entry = this.entries.get(id);
    entry.object = successor;
    this.objectIds.delete(lost);
    if (!this.objectIds.has(successor)) this.objectIds.set(successor, { id, kind: "Page" });
    this.watchPage(successor);
  }
}

function isCdpSession(object) {
  return object instanceof FlatCdpSession || kindOf(object) === "CDPSession";
}

function cdpDetached(host, session) {
  return session instanceof FlatCdpSession ? session.isDetached : host.detachedSessions.has(session);
}

const isPage = (object) => object !== null && typeof object === "object" && kindOf(object) === "Page";

function method(target, name) {
  if (target === null || (typeof target !== "object" && typeof target !== "function")) {
    throw new BridgeFailure("BRIDGE_BAD_REQUEST", `the target has no method ${name}`);
  }
  const fn = target[name];
  if (typeof fn !== "function") throw new BridgeFailure("BRIDGE_BAD_REQUEST", `the target has no method ${name}`);
  return fn;
}

const BRIDGE_METHODS = {
  "bridge/root"({ name }) {
    if (name !== "playwright") throw new BridgeFailure("BRIDGE_BAD_REQUEST", `no root named ${name}`);
    return new Uncounted(playwright);
  },

  "bridge/get"({ target, property }) {
    return this.resolve(target)[property];
  },

  "bridge/ownProperties"({ target }) {
    return { ...this.resolve(target) };
  },

  async "bridge/call"({ target, method: name, args = [] }, attachment) {
    const object = this.resolve(target);
    const decoded = this.decode(args, attachment);
    const fn = method(object, name);
    let result;
    try {
      result = await fn.apply(object, decoded);
    } catch (error) {
      if ([object, ...decoded].some((value) => isPage(value) && value.isClosed())) {
        throw new BridgeFailure("BRIDGE_PAGE_CLOSED", error?.message ?? "the page is closed");
      }
      throw error;
    }
    const kind = kindOf(object);
    if (name === "newCDPSession" && kind === "BrowserContext") this.cdpSorts.set(result, "context");
    if (name === "newBrowserCDPSession" && kind === "Browser") {
      this.cdpSorts.set(result, "browser");
      this.trackFlatSessions(result);
    }
    if (name === "detach" && kind === "CDPSession") this.detachedSessions.add(object);
    return result;
  },

  async "bridge/callLifecycleAware"(
    { target, method: name, args = [], page, pageGeneration, frameGeneration },
    attachment,
  ) {
    const object = this.resolve(target);
    const thePage = this.resolve(page);
    const decoded = this.decode(args, attachment);
    const fn = method(object, name);
    const frame = kindOf(object) === "Frame" ? object : thePage.mainFrame();
    const loss = (error) => {
      const status = this.statusOf(thePage);
      if (status === "crashed") return new BridgeFailure("BRIDGE_PAGE_CRASHED", "the page crashed");
      if (status === "closed") return new BridgeFailure("BRIDGE_PAGE_CLOSED", "the page is closed");
      if (frame.isDetached()) return new BridgeFailure("BRIDGE_FRAME_DETACHED", "the frame is detached");
      if (isCdpSession(object) && cdpDetached(this, object)) return detachedError();
      const replaced =
        (pageGeneration != null && pageGeneration !== this.generationOf(thePage.mainFrame())) ||
        (frameGeneration != null && frameGeneration !== this.generationOf(frame)) ||
        /Execution context was destroyed|Inspected target navigated or closed/.test(error?.message ?? "");
      if (replaced) return new BridgeFailure("BRIDGE_DOCUMENT_REPLACED", error?.message ?? "the document was replaced");
      return undefined;
    };
    const before = loss();
    if (before) throw before;
    try {
      return await this.raceCrash(thePage, fn.apply(object, decoded));
    } catch (error) {
      throw loss(error) ?? error;
    }
  },

  async "bridge/invoke"({ function: fn, args = [] }, attachment) {
    const compiled = this.decode(fn, attachment);
    if (typeof compiled !== "function") throw new BridgeFailure("BRIDGE_BAD_REQUEST", "bridge/invoke needs a function");
    return await compiled(...this.decode(args, attachment));
  },

  "bridge/release"({ targets }) {
    return this.release(targets);
  },

  // On a CDP session, and to a Browser's "disconnected", whose Browser argument is not sent: nobody would release it.
  "bridge/subscribe"({ target, event, subscriptionId }) {
    const object = this.resolve(target);
    const isBrowserEnd = kindOf(object) === "Browser" && event === "disconnected";
    if (!isCdpSession(object) && !isBrowserEnd) {
      throw new BridgeFailure("BRIDGE_BAD_REQUEST", "subscriptions are made on CDP sessions and to a Browser's end");
    }
    if (typeof event !== "string" || typeof subscriptionId !== "string") {
      throw new BridgeFailure("BRIDGE_BAD_REQUEST", "bridge/subscribe needs an event and a subscription id");
    }
    const listener = isBrowserEnd
      ? () => this.sendEvent(subscriptionId, event, undefined, [])
      : (payload) => this.sendEvent(subscriptionId, event, payload);
    this.subscriptions.set(subscriptionId, { target: object, event, listener });
    object.on(event, listener);
    return { subscriptionId };
  },

  "bridge/unsubscribe"({ subscriptionId }) {
    const subscription = this.subscriptions.get(subscriptionId);
    if (!subscription) return { removed: false };
    this.subscriptions.delete(subscriptionId);
    subscription.target.off(subscription.event, subscription.listener);
    return { removed: true };
  },

  "bridge/createFlatCdpSession"({ parent, sessionId }) {
    const tracked = this.flatParents.get(this.resolve(parent));
    if (!tracked || !tracked.children.has(sessionId)) throw detachedError();
    let child = tracked.children.get(sessionId);
    if (!child) {
      child = new FlatCdpSession(tracked.raw, sessionId);
      tracked.children.set(sessionId, child);
    }
    return child;
  },

  async "bridge/pageCaptureState"({ page }) {
    const thePage = this.resolve(page);
    const status = this.statusOf(thePage);
    const main = thePage.mainFrame();
    const state = { status, pageGeneration: this.generationOf(main), url: thePage.url(), frames: [] };
    if (status !== "active") return state;
    const frames = thePage.frames();
    frames.sort((a, b) => (b === main) - (a === main));
    state.frames = await Promise.all(
      frames.map(async (frame) => {
        const entry = { frame, generation: this.generationOf(frame), url: frame.url(), isMain: frame === main };
        const parent = frame.parentFrame();
        if (parent) {
          entry.parentFrame = new Uncounted(parent);
          const key = await this.ownerKeyOf(frame, thePage);
          if (key !== undefined) entry.ownerKey = key;
        }
        return entry;
      }),
    );
    return state;
  },

  async "bridge/pageResolveLive"({ page, successorWaitMs = 0 }) {
    const lost = this.resolve(page);
    const oldStatus = this.statusOf(lost);
    if (oldStatus === "active") return { outcome: "active" };
    const context = lost.context();
    const counts = () => {
      const pages = context.pages();
      return { pagesTotal: pages.length, pagesLive: pages.filter((other) => this.isAlive(other)).length };
    };
    let successor = context
      .pages()
      .filter((other) => other !== lost && this.isAlive(other))
      .at(-1);
    if (!successor && oldStatus === "closed" && successorWaitMs > 0) {
      successor = await context
        .waitForEvent("page", { predicate: (other) => this.isAlive(other), timeout: successorWaitMs })
        .catch(() => undefined);
    }
    if (successor) {
      this.rebind(page.id, lost, successor);
      return { outcome: "rebound", oldStatus, ...counts() };
    }
    return { outcome: oldStatus === "crashed" ? "crashed" : "none", oldStatus, ...counts() };
  },
};
