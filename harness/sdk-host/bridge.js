// Serves the runtime's "bridge/" requests on Playwright. It knows nothing of the transport. A request is started
// before `serve` returns, so requests start in arrival order and then run side by side.

import playwright from "playwright-core";
import { Browsers } from "./browsers.js";
import { CdpSessions } from "./cdp-sessions.js";
import {
  RpcError,
  badRequest,
  documentReplaced,
  frameDetached,
  pageClosed,
  pageCrashed,
  sessionDetached,
} from "./errors.js";
import { NO_ATTACHMENT } from "./frames.js";
import { kindOf } from "./kinds.js";
import { PageLifecycle } from "./page-lifecycle.js";
import { ReferenceTable } from "./references.js";
import { callableScript, decodeValue, encodeValue, writtenAnswer } from "./values.js";

const SCRIPT_METHODS = new Set(["evaluate", "evaluateHandle"]);
const DOCUMENT_REPLACED_TEXTS = /Execution context was destroyed|Inspected target navigated or closed/;

/** The members of each request. A "?" marks an optional one; any other member is refused. */
const REQUEST_MEMBERS = new Map([
  ["bridge/root", ["name"]],
  ["bridge/get", ["target", "property"]],
  ["bridge/ownProperties", ["target"]],
  ["bridge/call", ["target", "method", "args"]],
  ["bridge/callLifecycleAware", ["page", "target", "method", "args", "pageGeneration?", "frameGeneration?"]],
  ["bridge/invoke", ["function", "args"]],
  ["bridge/createFlatCdpSession", ["parent", "sessionId"]],
  ["bridge/subscribe", ["target", "event", "subscriptionId"]],
  ["bridge/unsubscribe", ["subscriptionId"]],
  ["bridge/release", ["targets"]],
  ["bridge/pageCaptureState", ["page"]],
  ["bridge/pageResolveLive", ["page", "successorWaitMs"]],
]);

function checkMembers(name, params) {
  const members = REQUEST_MEMBERS.get(name);
  if (!members) throw new RpcError("METHOD_NOT_FOUND", `unknown method ${name}`);
  const given = Object.keys(params ?? {});
  const missing = members.find((member) => !member.endsWith("?") && !given.includes(member));
  if (missing) throw badRequest(`${name} needs "${missing}"`);
  const unknown = given.find((member) => !members.includes(member) && !members.includes(`${member}?`));
  if (unknown) throw badRequest(`${name} does not take "${unknown}"`);
}

export class Bridge {
  references = new ReferenceTable((object) => this.#track(object));
  #browsers = new Browsers();
  #sessions = new CdpSessions();
  #pages = new PageLifecycle();
  #detachedOnRelease = new WeakSet();
  #subscriptions = new Map();
  #sendEvent;

  /** `sendEvent(params, attachment)` delivers one "bridge/event" notification. */
  constructor(sendEvent) {
    this.#sendEvent = sendEvent;
  }

  /**
   * Resolves with the reply as `{ json, attachment }`. The answer of a CDP command also carries `text`, `json` as the
   * frame will hold it: Chrome's answers run to many megabytes, and are written once.
   */
  async serve(name, params, attachment = NO_ATTACHMENT) {
    checkMembers(name, params);
    const decode = (json) => decodeValue(json, this.references, attachment);
    const wire = (json) => ({ json, attachment: NO_ATTACHMENT });
    const target = params.target === undefined ? undefined : this.references.resolve(params.target);
    const isCdpCommand = kindOf(target) === "CDPSession" && params.method === "send";
    const encode = (value) => (isCdpCommand && writtenAnswer(value)) || encodeValue(value, this.references);

    switch (name) {
      case "bridge/root":
        if (params.name !== "playwright") throw badRequest(`unknown root ${params.name}`);
        return wire(this.references.lend(playwright));
      case "bridge/get":
        return encode(target[params.property]);
      case "bridge/ownProperties":
        return encode({ ...target });
      case "bridge/call":
        return encode(await this.#call(target, params.method, decode(params.args)));
      case "bridge/callLifecycleAware":
        return encode(await this.#callLifecycleAware(target, params, decode(params.args)));
      case "bridge/invoke":
        return encode(await decode(params.function)(...decode(params.args)));
      case "bridge/createFlatCdpSession":
        return encode(
          this.#sessions.flatSession(this.references.resolve(params.parent, "CDPSession"), params.sessionId),
        );
      case "bridge/subscribe":
        return wire(this.#subscribe(target, params));
      case "bridge/unsubscribe":
        return wire(this.#unsubscribe(params.subscriptionId));
      case "bridge/release":
        return wire(await this.#release(params.targets));
      case "bridge/pageCaptureState":
        return wire(await this.#captureState(this.references.resolve(params.page, "Page")));
      case "bridge/pageResolveLive":
        return wire(await this.#resolveLive(params));
    }
  }

  /** What the runtime has asked for and not yet given back. */
  held() {
    return {
      references: this.references.countsByKind(),
      subscriptions: Array.from(this.#subscriptions.values(), ({ event }) => event).sort(),
      cdpSessions: this.#sessions.attachedCount,
      browsers: this.#browsers.runningCount,
    };
  }

  async close() {
    for (const id of this.#subscriptions.keys()) this.#unsubscribe(id);
    await this.#browsers.closeAll();
  }

  #track(object) {
    const kind = kindOf(object);
    if (kind === "Page") this.#pages.track(object);
    if (kind === "CDPSession") this.#sessions.track(object);
  }

  async #dispatch(target, method, args) {
    const kind = kindOf(target);
    if (typeof target[method] !== "function") throw badRequest(`${kind} has no method ${method}`);
    if (kind === "BrowserType" && method === "launch") return this.#browsers.launch(args[0], target);
    if (SCRIPT_METHODS.has(method) && typeof args[0] === "string") args = args.with(0, callableScript(args[0]));
    const result = await target[method](...args);
    if (method === "newCDPSession") this.#detachedOnRelease.add(result);
    return result;
  }

  /** Playwright words the use of a closed page in several ways, not all of which the runtime recognises. */
  async #call(target, method, args) {
    const pages = [target, ...args].filter((value) => kindOf(value) === "Page");
    const usesClosedPage = () => pages.some((page) => page.isClosed());
    if (usesClosedPage()) throw pageClosed();
    try {
      return await this.#dispatch(target, method, args);
    } catch (error) {
      throw usesClosedPage() ? pageClosed() : error;
    }
  }

  async #callLifecycleAware(target, params, args) {
    const page = this.references.resolve(params.page, "Page");
    const lossBefore = this.#loss(page, target, params);
    if (lossBefore) throw lossBefore;
    try {
      return await this.#pages.unlessCrashed(page, this.#dispatch(target, params.method, args));
    } catch (error) {
      throw (
        this.#loss(page, target, params) ?? (DOCUMENT_REPLACED_TEXTS.test(error.message) ? documentReplaced() : error)
      );
    }
  }

  /** The gravest thing that has been lost, as an error. */
  #loss(page, target, { pageGeneration, frameGeneration }) {
    const status = this.#pages.status(page);
    const frame = kindOf(target) === "Frame" ? target : page.mainFrame();
    const isStale = (of, expected) => expected !== undefined && expected !== this.#pages.generation(of);
    if (status === "crashed") return pageCrashed();
    if (status === "closed") return pageClosed();
    if (frame.isDetached()) return frameDetached();
    if (this.#sessions.isDetached(target)) return sessionDetached();
    if (isStale(page.mainFrame(), pageGeneration) || isStale(frame, frameGeneration)) return documentReplaced();
    return undefined;
  }

  /**
   * A CDP event is passed on as Chrome sent it. The one other subscription, to a `Browser`'s "disconnected", carries
   * nothing that the runtime reads: its `Browser` argument, handed out, would be a reference that nobody releases.
   */
  #subscribe(target, { event, subscriptionId }) {
    if (this.#subscriptions.has(subscriptionId)) throw badRequest(`subscription ${subscriptionId} already exists`);
    const kind = kindOf(target);
    if (kind !== "CDPSession" && !(kind === "Browser" && event === "disconnected")) {
      throw badRequest(`${kind} has no event ${event} for the runtime`);
    }
    const listener = (...args) => {
      this.#sendEvent({ subscriptionId, event, args: kind === "CDPSession" ? args : [] }, NO_ATTACHMENT);
    };
    target.on(event, listener);
    this.#subscriptions.set(subscriptionId, { target, event, listener });
    return { subscriptionId };
  }

  #unsubscribe(subscriptionId) {
    const subscription = this.#subscriptions.get(subscriptionId);
    subscription?.target.off(subscription.event, subscription.listener);
    return { removed: this.#subscriptions.delete(subscriptionId) };
  }

  async #release(targets) {
    const released = targets.map((reference) => this.references.release(reference)).filter(Boolean);
    await Promise.all(released.filter(({ last }) => last).map(({ object }) => this.#free(object)));
    return { released: released.length };
  }

  /** Never closes a page, a context or a browser. A session left attached would slow every DOM change of its page. */
  async #free(object) {
    if (this.#detachedOnRelease.has(object)) await this.#sessions.ensureDetached(object);
    // Not awaited: a busy or crashed page does not answer, and the handle goes with its document anyway.
    if (kindOf(object).endsWith("Handle")) object.dispose().catch(() => {});
  }

  async #captureState(page) {
    const isActive = () => this.#pages.status(page) === "active";
    const ownerKeys = isActive() ? await this.#pages.ownerKeys(page) : undefined;
    const describe = (frame) => ({
      frame: this.references.handOut(frame),
      generation: this.#pages.generation(frame),
      url: frame.url(),
      isMain: frame === page.mainFrame(),
      ownerKey: ownerKeys.get(frame),
      parentFrame: frame.parentFrame() ? this.references.mention(frame.parentFrame()) : undefined,
    });
    return {
      status: this.#pages.status(page),
      pageGeneration: this.#pages.generation(page.mainFrame()),
      url: page.url(),
      frames: isActive() ? page.frames().map(describe) : [],
    };
  }

  async #resolveLive({ page: reference, successorWaitMs }) {
    const page = this.references.resolve(reference, "Page");
    const oldStatus = this.#pages.status(page);
    const report = (outcome) => ({
      outcome,
      oldStatus,
      pagesTotal: page.context().pages().length,
      pagesLive: this.#pages.livePages(page.context()).length,
    });
    if (oldStatus === "active") return report("active");
    const successor = await this.#pages.successor(page, successorWaitMs);
    if (!successor) return report(oldStatus === "crashed" ? "crashed" : "none");
    this.references.rebind(reference, successor);
    return report("rebound");
  }
}
