// A minimal SDK host for the Galvertine runtime, on playwright-core.
//
// It starts the runtime as a child process, speaks framed JSON-RPC with it over the child's standard streams, and
// serves the runtime's bridge requests on Playwright objects in this process.
//
//   const host = startRuntime({ command: "galvertine-runtime", env });
//   await host.hello(); // refuses a runtime of another protocol
//   const { sessionId } = await host.request("session/start", { sdkSessionId: "mine", apiKey, browser: {} });

import { spawn } from "node:child_process";
import { EventEmitter } from "node:events";
import vm from "node:vm";
import playwright from "playwright-core";

// ---------------------------------------------------------------------------------------------------------------
// Frames: "GVR1", the header's length, the attachment's length (both big-endian), the header, the attachment.

// The protocol that this host speaks: it accepts a runtime's protocolVersion at any patch of this major.minor.
const PROTOCOL = "0.2";

const MAGIC = Buffer.from("GVR1");
const MAX_PART = 128 * 1024 * 1024; // bytes, included
const MAX_DEPTH = 512; // the message's own object is the first level

// The deepest nesting of arrays and objects in JSON text.
function depthOf(text) {
  let depth = 0;
  let deepest = 0;
  let inString = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (inString) {
      if (c === 0x5c) i++;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) inString = true;
    else if (c === 0x7b || c === 0x5b) deepest = Math.max(deepest, ++depth);
    else if (c === 0x7d || c === 0x5d) depth--;
  }
  return deepest;
}

export function encodeFrame(message, attachment = Buffer.alloc(0)) {
  const text = JSON.stringify(message);
  if (depthOf(text) > MAX_DEPTH) throw new RangeError(`frame nested deeper than ${MAX_DEPTH} levels`);
  const header = Buffer.from(text, "utf8");
  if (header.length > MAX_PART || attachment.length > MAX_PART) {
    throw new RangeError(`frame too large: header ${header.length}, attachment ${attachment.length} bytes`);
  }
  const prefix = Buffer.alloc(12);
  MAGIC.copy(prefix);
  prefix.writeUInt32BE(header.length, 4);
  prefix.writeUInt32BE(attachment.length, 8);
  return Buffer.concat([prefix, header, attachment]);
}

export class FrameDecoder {
  #buffer = Buffer.alloc(0);

  // Returns the complete frames in what has arrived so far, as { message, attachment }.
  push(chunk) {
    this.#buffer = this.#buffer.length ? Buffer.concat([this.#buffer, chunk]) : chunk;
    const frames = [];
    while (this.#buffer.length >= 12) {
      if (!this.#buffer.subarray(0, 4).equals(MAGIC)) throw new Error("bad frame magic");
      const headerLength = this.#buffer.readUInt32BE(4);
      const attachmentLength = this.#buffer.readUInt32BE(8);
      if (headerLength < 1 || headerLength > MAX_PART || attachmentLength > MAX_PART) {
        throw new Error("bad frame length");
      }
      const end = 12 + headerLength + attachmentLength;
      if (this.#buffer.length < end) break;
      const message = JSON.parse(this.#buffer.toString("utf8", 12, 12 + headerLength));
      const attachment = Buffer.from(this.#buffer.subarray(12 + headerLength, end));
      frames.push({ message, attachment });
      this.#buffer = this.#buffer.subarray(end);
    }
    return frames;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// References: one id per object for life, a count of how often the runtime holds it, freed on the last release.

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

export function kindOf(object) {
  if (typeof object === "function") return "Function";
  return KINDS.find(([, method]) => typeof object[method] === "function")?.[0] ?? "Object";
}

class BridgeError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

const detachedError = () => new BridgeError("BRIDGE_CDP_SESSION_DETACHED", "Target closed: CDP session detached");

// The protocol session inside Playwright's server that a public CDPSession fronts. Undefined when that server runs in
// another process, as it does for `connect()`: then only the public API serves.
const rawSessionOf = (session) => session._connection.toImpl?.(session)?._session;

class References {
  #entries = new WeakMap(); // object → { id, kind }, for life
  #held = new Map(); // id → { object, count }
  #lent = new Map(); // id → object that stays the SDK's
  #next = 1;

  // `onHandOut` hears of each object when it first becomes known to the runtime, handed out or lent.
  constructor({ onFree, onHandOut }) {
    this.onFree = onFree;
    this.onHandOut = onHandOut;
  }

  entryOf(object) {
    let entry = this.#entries.get(object);
    if (!entry) {
      entry = { id: `ref-${this.#next++}`, kind: kindOf(object) };
      this.#entries.set(object, entry);
      this.onHandOut(object);
    }
    return entry;
  }

  // A reference that counts nothing up: for `parentFrame` and for what the SDK lends.
  referenceTo(object) {
    const { id, kind } = this.entryOf(object);
    return { $galvertineBridge: "reference", id, kind };
  }

  handOut(object) {
    const reference = this.referenceTo(object);
    const held = this.#held.get(reference.id);
    if (held) held.count += 1;
    else this.#held.set(reference.id, { object, count: 1 });
    return reference;
  }

  lend(object) {
    const reference = this.referenceTo(object);
    this.#lent.set(reference.id, object);
    return reference;
  }

  resolve(reference) {
    const object = this.#held.get(reference.id)?.object ?? this.#lent.get(reference.id);
    if (object === undefined) throw new BridgeError("BRIDGE_ERROR", `unknown reference ${reference.id}`);
    return object;
  }

  // Counts down once; true when something was held.
  release(reference) {
    const id = typeof reference?.id === "string" ? reference.id : undefined;
    const held = id === undefined ? undefined : this.#held.get(id);
    if (!held) return false;
    held.count -= 1;
    if (held.count === 0) {
      this.#held.delete(id);
      if (!this.#lent.has(id)) this.onFree(held.object);
    }
    return true;
  }

  // After a rebound the same id, held or lent, with its count, names the successor page, and the lost page has no id
  // any more. A successor that had no id takes this one; one that had an id keeps it too.
  rebind(id, successor) {
    const held = this.#held.get(id);
    const lost = held?.object ?? this.#lent.get(id);
    if (held) held.object = successor;
    if (this.#lent.has(id)) this.#lent.set(id, successor);
    if (lost !== undefined && this.#entries.get(lost)?.id === id) this.#entries.delete(lost);
    if (!this.#entries.has(successor)) this.#entries.set(successor, { id, kind: kindOf(successor) });
  }

  get heldCount() {
    let count = 0;
    for (const { count: n } of this.#held.values()) count += n;
    return count;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Values: plain JSON, and wrappers with the key "$galvertineBridge" for everything else.

const TAG = "$galvertineBridge";
const DROPPED_KEYS = new Set(["__proto__", "prototype", "constructor", TAG]);

// A value that is already in its travelling form, such as an uncounted reference.
class Encoded {
  constructor(value) {
    this.value = value;
  }
}

export const compile = (source) => vm.runInThisContext(`(${source.trimEnd().replace(/;$/, "")}\n)`);

function decode(value, attachment, references) {
  if (Array.isArray(value)) return value.map((item) => decode(item, attachment, references));
  if (value === null || typeof value !== "object") return value;
  switch (value[TAG]) {
    case undefined:
      return Object.fromEntries(
        Object.entries(value).map(([key, item]) => [key, decode(item, attachment, references)]),
      );
    case "reference":
      return references.resolve(value);
    case "function":
      return compile(value.source);
    case "attachment":
      if (!(value.offset >= 0 && value.length >= 0 && value.offset + value.length <= attachment.length)) {
        throw new BridgeError("BRIDGE_ERROR", "attachment slice out of bounds");
      }
      return attachment.subarray(value.offset, value.offset + value.length);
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
      return Object.assign(new Error(value.message), { name: value.name, stack: value.stack });
    default:
      throw new BridgeError("BRIDGE_ERROR", `unknown value wrapper ${value[TAG]}`);
  }
}

// `out` collects the attachment's slices and the references counted up, to undo when the reply cannot be sent.
function encode(value, out, references) {
  if (value === null || typeof value === "boolean" || typeof value === "string") return value;
  if (typeof value === "number")
    return Number.isFinite(value) ? value : { [TAG]: "nonFiniteNumber", value: `${value}` };
  if (value === undefined) return { [TAG]: "undefined" };
  if (typeof value === "bigint") return { [TAG]: "bigint", value: value.toString() };
  if (value instanceof Encoded) return value.value;
  if (value instanceof Date) return { [TAG]: "date", value: value.toISOString() };
  if (value instanceof RegExp) return { [TAG]: "regexp", source: value.source, flags: value.flags };
  if (value instanceof Error) return { [TAG]: "error", name: value.name, message: value.message, stack: value.stack };
  if (value instanceof Uint8Array) {
    const slice = { [TAG]: "attachment", offset: out.length, length: value.byteLength };
    out.slices.push(value);
    out.length += value.byteLength;
    return slice;
  }
  if (Array.isArray(value)) return value.map((item) => encode(item, out, references));
  const prototype = typeof value === "object" ? Object.getPrototypeOf(value) : undefined;
  if (prototype === Object.prototype || prototype === null) {
    const result = {};
    for (const [key, item] of Object.entries(value)) {
      if (!DROPPED_KEYS.has(key)) result[key] = encode(item, out, references);
    }
    return result;
  }
  const reference = references.handOut(value);
  out.handedOut.push(reference);
  return reference;
}

// ---------------------------------------------------------------------------------------------------------------
// What Playwright does not keep: crashes, the documents that a frame has shown, and flat CDP sessions.

class PageTracker {
  #crashes = new WeakMap(); // page → promise that settles when it crashes
  #crashed = new WeakSet();
  #contexts = new WeakSet(); // contexts whose pages are watched, those to come included
  #generations = new WeakMap(); // frame → the number of its current document

  // A crash is not told again to a late listener, so every page of a context is watched from the moment that the
  // runtime first knows of the context or of one of its pages: popups and successors may be named later.
  watchContext(context) {
    if (this.#contexts.has(context)) return;
    this.#contexts.add(context);
    context.on("page", (page) => this.watch(page));
    for (const page of context.pages()) this.watch(page);
  }

  watch(page) {
    if (this.#crashes.has(page)) return;
    this.#crashes.set(
      page,
      new Promise((resolve) =>
        page.on("crash", () => {
          this.#crashed.add(page);
          resolve();
        }),
      ),
    );
  }

  status(page) {
    this.watch(page);
    if (this.#crashed.has(page)) return "crashed";
    return page.isClosed() ? "closed" : "active";
  }

  // Rejects with BRIDGE_PAGE_CRASHED when the page crashes before `promise` settles.
  raceCrash(page, promise) {
    this.watch(page);
    const crash = this.#crashes.get(page).then(() => {
      throw new BridgeError("BRIDGE_PAGE_CRASHED", "Page crashed");
    });
    return Promise.race([promise, crash]);
  }

  generation(frame) {
    if (!this.#generations.has(frame)) {
      this.#generations.set(frame, 1);
      frame._eventEmitter.on("navigated", ({ newDocument, error }) => {
        if (newDocument && !error) this.#generations.set(frame, this.#generations.get(frame) + 1);
      });
    }
    return this.#generations.get(frame);
  }
}

// A CDPSession for a target that Chrome attached, flattened, to a browser session.
class FlatCdpSession extends EventEmitter {
  constructor(raw, sessionId) {
    super();
    this.raw = raw.createChildSession(sessionId, (method, params) => this.emit(method, params));
  }

  async send(method, params) {
    try {
      return await this.raw.send(method, params);
    } catch (error) {
      throw error.type === "closed" ? detachedError() : error;
    }
  }

  detach() {} // the runtime never calls it; the name makes the kind CDPSession
}

// Runs in the parent document, given the frame's element: its path of element positions.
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

const NAVIGATION_RACE = /Execution context was destroyed|Inspected target navigated or closed/;

// ---------------------------------------------------------------------------------------------------------------
// The host: the child process, the JSON-RPC peer, and the bridge.

export class RuntimeHost extends EventEmitter {
  #child;
  #nextId = 1;
  #pending = new Map(); // id of a request of ours → { resolve, reject }
  #references = new References({ onFree: (object) => this.#free(object), onHandOut: (object) => this.#know(object) });
  #cancelled = new Map(); // id of a cancelled request of ours → { method, fence: the first id sent after the cancel }
  #pages = new PageTracker();
  #subscriptions = new Map(); // subscriptionId → { target, event, listener }
  #browserSessions = new WeakMap(); // raw browser session → Map(attached session id → FlatCdpSession | undefined)
  #pageSessions = new Map(); // CDPSession of newCDPSession → its page, until freed
  #closedSessions = new WeakSet(); // those of them that Playwright has said "close" of
  #browsers = new Set();

  constructor(child) {
    super();
    this.#child = child;
    this.exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve(code ?? signal)));
    child.stdin.on("error", () => {}); // the runtime is gone; `exited` says so
    const decoder = new FrameDecoder();
    child.stdout.on("data", (chunk) => {
      for (const frame of decoder.push(chunk)) this.#dispatch(frame);
    });
    child.stdout.on("end", () => {
      for (const { reject } of this.#pending.values()) reject(new Error("the runtime exited"));
      this.#pending.clear();
    });
  }

  // Sends a request and resolves with its result. Aborting `signal` cancels it: no reply comes, so it settles here.
  request(method, params, { signal } = {}) {
    const id = this.#nextId++;
    return new Promise((resolve, reject) => {
      signal?.throwIfAborted();
      this.#pending.set(id, { resolve, reject });
      this.#write({ jsonrpc: "2.0", id, method, ...(params === undefined ? {} : { params }) });
      signal?.addEventListener(
        "abort",
        () => {
          if (!this.#pending.delete(id)) return;
          this.#write({ jsonrpc: "2.0", method: "runtime/cancel", params: { id } });
          this.#cancelled.set(id, { method, fence: this.#nextId });
          reject(signal.reason);
        },
        { once: true },
      );
    });
  }

  // Asks for runtime/hello, and refuses a runtime that speaks another protocol than the one this host was written for.
  async hello() {
    const hello = await this.request("runtime/hello");
    const [major, minor] = String(hello.protocolVersion).split(".");
    if (`${major}.${minor}` !== PROTOCOL) {
      throw new Error(`the runtime speaks protocol ${hello.protocolVersion}; this host speaks ${PROTOCOL}.x`);
    }
    return hello;
  }

  // A reference to one of the SDK's own objects, such as `page` of session/attach. The runtime never releases it.
  lend(object) {
    return this.#references.lend(object);
  }

  // The object that a reference names now, such as the session's page.
  resolve(reference) {
    return this.#references.resolve(reference);
  }

  // What the runtime holds of this process, all 0 once it has let go of everything.
  held() {
    let cdpSessions = 0;
    for (const session of this.#pageSessions.keys()) if (!this.#cdpSessionDetached(session)) cdpSessions += 1;
    let browsers = 0;
    for (const browser of this.#browsers) if (browser.isConnected()) browsers += 1;
    return { references: this.#references.heldCount, subscriptions: this.#subscriptions.size, cdpSessions, browsers };
  }

  // Ends the runtime's input, waits for it to exit, and closes any browser that it left behind.
  async stop() {
    this.#child.stdin.end();
    const status = await this.exited;
    await Promise.all([...this.#browsers].map((browser) => browser.close().catch(() => {})));
    return status;
  }

  #write(message, attachment) {
    this.#child.stdin.write(encodeFrame(message, attachment));
  }

  #dispatch({ message, attachment }) {
    if (message.method === undefined) {
      this.#forgetCancelled(message.id);
      const pending = this.#pending.get(message.id);
      if (!pending) return this.#lateReply(message);
      this.#pending.delete(message.id);
      if (message.error) pending.reject(Object.assign(new Error(message.error.message), message.error));
      else pending.resolve(message.result);
    } else if (message.id === undefined) {
      this.emit("notification", message.method, message.params);
      this.emit(message.method, message.params);
    } else {
      this.#serve(message, attachment);
    }
  }

  // A reply that the runtime wrote before it read our cancel. A session that it opened is ours to close; the rest holds
  // nothing and is dropped.
  #lateReply({ id, result }) {
    const cancelled = this.#cancelled.get(id);
    this.#cancelled.delete(id);
    const opens = cancelled?.method === "session/start" || cancelled?.method === "session/attach";
    if (opens && typeof result?.sessionId === "string") {
      this.request("session/close", { sessionId: result.sessionId }).catch(() => {});
    }
  }

  // Replies come in order of writing, and a cancel is read before the requests that follow it: once one of those is
  // answered, no late reply of the cancelled request can come.
  #forgetCancelled(repliedId) {
    for (const [id, { fence }] of this.#cancelled) if (repliedId >= fence) this.#cancelled.delete(id);
  }

  // Bridge requests start in the order of their arrival and run side by side; each is answered once.
  async #serve({ id, method, params = {} }, attachment) {
    const out = { slices: [], length: 0, handedOut: [] };
    let reply;
    try {
      const handler = this.#handlers[method];
      if (!handler) throw new BridgeError("METHOD_NOT_FOUND", `unknown bridge method ${method}`);
      const decoded = method === "bridge/release" ? params : decode(params, attachment, this.#references);
      const result = encode(await handler.call(this, decoded, params), out, this.#references);
      reply = encodeFrame({ jsonrpc: "2.0", id, result }, Buffer.concat(out.slices));
    } catch (error) {
      for (const reference of out.handedOut) this.#references.release(reference);
      const code = error instanceof BridgeError ? error.code : "BRIDGE_ERROR";
      reply = encodeFrame({ jsonrpc: "2.0", id, error: { code, message: String(error?.message ?? error) } });
    }
    this.#child.stdin.write(reply);
  }

  // Pages are watched for crashes from the moment that the runtime first knows of them or of their context.
  #know(object) {
    const kind = kindOf(object);
    if (kind === "Page") this.#pages.watchContext(object.context());
    else if (kind === "BrowserContext") this.#pages.watchContext(object);
  }

  #free(object) {
    const kind = kindOf(object);
    if (kind === "JSHandle" || kind === "ElementHandle") {
      object.dispose().catch(() => {});
    } else if (this.#pageSessions.has(object)) {
      this.#pageSessions.delete(object);
      const raw = rawSessionOf(object);
      if (!raw) {
        if (!this.#closedSessions.has(object)) object.detach().catch(() => {}); // not awaited: a hung page never answers
      } else if (!raw._closed) {
        raw._parentSession
          .send("Target.detachFromTarget", { sessionId: raw._sessionId })
          .catch(() => {})
          .finally(() => raw.dispose());
      }
    }
    // Pages, contexts and browsers are the runtime's to close; the Disposable of addInitScript is never disposed.
  }

  // Notes what Playwright does not keep about the objects that a call hands out.
  #track(target, method, args, result) {
    if (method === "launch" && kindOf(result) === "Browser") {
      this.#browsers.add(result);
      result.on("disconnected", () => this.#browsers.delete(result));
    } else if (method === "newCDPSession") {
      this.#pageSessions.set(result, args[0]);
      result.once("close", () => this.#closedSessions.add(result));
    } else if (method === "newBrowserCDPSession") {
      this.#watchBrowserSession(result);
    }
  }

  // Notes each target that Chrome attaches to the browser session, from the moment that it is handed out.
  #watchBrowserSession(session) {
    const raw = rawSessionOf(session);
    if (this.#browserSessions.has(raw)) return;
    const children = new Map();
    this.#browserSessions.set(raw, children);
    raw.on("Target.attachedToTarget", ({ sessionId }) => children.set(sessionId, undefined));
    raw.on("Target.detachedFromTarget", ({ sessionId }) => {
      children.get(sessionId)?.raw.dispose();
      children.delete(sessionId);
    });
    // Chrome says nothing of the children when the browser session itself ends.
    session.once("close", () => children.forEach((child) => child?.raw.dispose()));
  }

  #cdpSessionDetached(target) {
    if (target instanceof FlatCdpSession) return target.raw._closed;
    return rawSessionOf(target)?._closed ?? this.#closedSessions.has(target);
  }

  // The first loss that applies to a lifecycle-aware call, or undefined.
  #loss({ target, page, pageGeneration, frameGeneration }, error) {
    const message = error?.message;
    if (this.#pages.status(page) === "crashed")
      return new BridgeError("BRIDGE_PAGE_CRASHED", message ?? "Page crashed");
    if (page.isClosed()) return new BridgeError("BRIDGE_PAGE_CLOSED", message ?? "Target page has been closed");
    const frame = kindOf(target) === "Frame" ? target : page.mainFrame();
    if (frame.isDetached()) return new BridgeError("BRIDGE_FRAME_DETACHED", message ?? "Frame was detached");
    if (kindOf(target) === "CDPSession" && this.#cdpSessionDetached(target)) return detachedError();
    const replaced =
      (pageGeneration != null && this.#pages.generation(page.mainFrame()) !== pageGeneration) ||
      (frameGeneration != null && this.#pages.generation(frame) !== frameGeneration) ||
      NAVIGATION_RACE.test(message ?? "");
    if (replaced) return new BridgeError("BRIDGE_DOCUMENT_REPLACED", message ?? "The document was replaced");
    return undefined;
  }

  async #call(target, method, args) {
    if (typeof target?.[method] !== "function") throw new BridgeError("BRIDGE_ERROR", `${method} is not a method`);
    for (const value of [target, ...args]) {
      if (value && typeof value === "object" && kindOf(value) === "Page" && value.isClosed()) {
        throw new BridgeError("BRIDGE_PAGE_CLOSED", "Target page, context or browser has been closed");
      }
    }
    const result = await target[method](...args);
    this.#track(target, method, args, result);
    return result;
  }

  #handlers = {
    "bridge/root": () => new Encoded(this.#references.lend(playwright)),

    "bridge/get": ({ target, property }) => target[property],

    "bridge/ownProperties": ({ target }) => ({ ...target }),

    "bridge/call": ({ target, method, args = [] }) => this.#call(target, method, args),

    "bridge/callLifecycleAware": async (request) => {
      const { target, method, args = [], page } = request;
      const before = this.#loss(request);
      if (before) throw before;
      try {
        return await this.#pages.raceCrash(page, this.#call(target, method, args));
      } catch (error) {
        throw this.#loss(request, error) ?? error;
      }
    },

    "bridge/invoke": ({ function: fn, args = [] }) => fn(...args),

    "bridge/release": ({ targets = [] }) => {
      let released = 0;
      for (const reference of Array.isArray(targets) ? targets : []) {
        try {
          if (this.#references.release(reference)) released += 1;
        } catch {
          // never fail a release
        }
      }
      return { released };
    },

    "bridge/subscribe": ({ target, event, subscriptionId }) => {
      this.#unsubscribe(subscriptionId);
      const listener = (...args) => {
        let frame;
        try {
          frame = encodeFrame({ jsonrpc: "2.0", method: "bridge/event", params: { subscriptionId, event, args } });
        } catch {
          return; // an event that does not fit a frame is dropped
        }
        this.#child.stdin.write(frame);
      };
      target.on(event, listener);
      this.#subscriptions.set(subscriptionId, { target, event, listener });
      return { subscriptionId };
    },

    "bridge/unsubscribe": ({ subscriptionId }) => ({ removed: this.#unsubscribe(subscriptionId) }),

    "bridge/createFlatCdpSession": ({ parent, sessionId }) => {
      const raw = rawSessionOf(parent);
      const children = this.#browserSessions.get(raw);
      if (!children?.has(sessionId) || raw._closed) throw detachedError();
      let child = children.get(sessionId);
      if (!child) children.set(sessionId, (child = new FlatCdpSession(raw, sessionId)));
      return child;
    },

    "bridge/pageCaptureState": async ({ page }) => {
      const status = this.#pages.status(page);
      const mainFrame = page.mainFrame();
      const state = { status, pageGeneration: this.#pages.generation(mainFrame), url: page.url(), frames: [] };
      if (status !== "active") return state;
      state.frames = await Promise.all(
        page.frames().map(async (frame) => {
          const entry = {
            frame,
            generation: this.#pages.generation(frame),
            url: frame.url(),
            isMain: frame === mainFrame,
          };
          const parent = frame.parentFrame();
          if (!parent) return entry;
          entry.parentFrame = new Encoded(this.#references.referenceTo(parent));
          const key = await this.#ownerKey(page, frame);
          if (key !== undefined) entry.ownerKey = key;
          return entry;
        }),
      );
      return state;
    },

    "bridge/pageResolveLive": async ({ page, successorWaitMs = 0 }, raw) => {
      const oldStatus = this.#pages.status(page);
      if (oldStatus === "active") return { outcome: "active", oldStatus };
      const context = page.context();
      const livePages = () => context.pages().filter((candidate) => this.#pages.status(candidate) === "active");
      if (livePages().length === 0 && oldStatus === "closed" && successorWaitMs > 0) {
        await context.waitForEvent("page", { timeout: successorWaitMs }).catch(() => {});
      }
      const live = livePages();
      const counts = { oldStatus, pagesTotal: context.pages().length, pagesLive: live.length };
      if (live.length === 0) return { outcome: oldStatus === "crashed" ? "crashed" : "none", ...counts };
      this.#references.rebind(raw.page.id, live.at(-1));
      return { outcome: "rebound", ...counts };
    },
  };

  async #ownerKey(page, frame) {
    try {
      const owner = await this.#pages.raceCrash(page, frame.frameElement());
      try {
        return await this.#pages.raceCrash(page, owner.evaluate(ownerKey));
      } finally {
        owner.dispose().catch(() => {});
      }
    } catch {
      return undefined; // its element is gone, or the page crashed
    }
  }

  #unsubscribe(subscriptionId) {
    const subscription = this.#subscriptions.get(subscriptionId);
    if (!subscription) return false;
    subscription.target.off(subscription.event, subscription.listener);
    this.#subscriptions.delete(subscriptionId);
    return true;
  }
}

// Starts the runtime and returns its host. Standard error, the runtime's log lines, goes to `stderr`.
export function startRuntime({ command, env, stderr = "inherit" }) {
  const child = spawn(command, [], { env, stdio: ["pipe", "pipe", stderr] });
  return new RuntimeHost(child);
}
