// The minimal SDK host of examples/ against the real runtime, real Chromium and the stand-in decision service.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import path from "node:path";
import { EventEmitter, once } from "node:events";
import { PassThrough } from "node:stream";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

import { encodeFrame, FrameReader, SdkHost } from "../../examples/minimal-sdk-host.js";
import { click, DecisionService, done, finalized, serviceCertificate } from "../../harness/testing/index.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const buildDir = path.resolve(root, process.env.GALVERTINE_BUILD_DIR ?? "build/release");
const executable = path.join(buildDir, "bin/galvertine-runtime-local");
const logDir = path.join(buildDir, "minimal-sdk-host/logs");

const SHOP = `<!doctype html>
<html><head><title>Tea shop</title></head>
<body>
  <h1>Tea shop</h1>
  <p id="cart">The cart is empty</p>
  <button id="add">Add to cart</button>
  <button id="checkout">Check out</button>
  <p id="order" hidden>Order number LK-4711</p>
  <script>
    let count = 0;
    const cart = document.getElementById("cart");
    document.getElementById("add").addEventListener("click", () => {
      count += 1;
      cart.textContent = "The cart holds " + count;
    });
    document.getElementById("checkout").addEventListener("click", () => {
      cart.textContent = "Ordered " + count;
      document.getElementById("order").hidden = false;
    });
  </script>
</body></html>`;

/** Serves the shop and a start page on a loopback port. */
async function startSite() {
  const server = http.createServer((request, response) => {
    const pathname = new URL(request.url, "http://localhost").pathname;
    if (pathname === "/shop") {
      response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(SHOP);
    } else if (pathname === "/") {
      const header = String(request.headers["x-minimal-host"] ?? "none").replace(/[^\w-]/g, "");
      response
        .writeHead(200, { "content-type": "text/html; charset=utf-8" })
        .end(`<title>Start</title><h1>Start</h1><p id="header">${header}</p>`);
    } else {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

/**
 * A TCP relay in front of the stand-in's proxy. While it holds, what the runtime sends to the service waits here, so a
 * request can be cancelled while it waits for the service.
 */
class Gate {
  constructor(upstreamPort) {
    this.holding = false;
    this.queue = [];
    this.sockets = new Set();
    this.server = net.createServer((socket) => {
      const upstream = net.connect(upstreamPort, "127.0.0.1");
      this.sockets.add(socket).add(upstream);
      const end = () => {
        socket.destroy();
        upstream.destroy();
        this.sockets.delete(socket);
        this.sockets.delete(upstream);
      };
      socket.on("error", end).on("close", end);
      upstream.on("error", end).on("close", end);
      upstream.on("data", (chunk) => socket.write(chunk));
      socket.on("data", (chunk) => {
        if (!this.holding) return void upstream.write(chunk);
        this.queue.push([upstream, chunk]);
        this.onHeld?.();
      });
    });
  }

  async listen() {
    await new Promise((resolve) => this.server.listen(0, "127.0.0.1", resolve));
    return `http://127.0.0.1:${this.server.address().port}`;
  }

  /** Starts holding; the promise settles once something sent to the service is held. */
  hold() {
    this.holding = true;
    return new Promise((resolve) => (this.onHeld = resolve));
  }

  release() {
    this.holding = false;
    this.onHeld = undefined;
    for (const [upstream, chunk] of this.queue.splice(0)) upstream.write(chunk);
  }

  async close() {
    for (const socket of this.sockets) socket.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }
}

const children = () =>
  execFileSync("ps", ["-o", "comm=", "--ppid", String(process.pid)], { encoding: "utf8" })
    .split("\n")
    .filter((name) => name && name !== "ps");

let service;
let site;
let gate;
let host;
const log = [];
const progress = [];
let session;

before(async () => {
  mkdirSync(logDir, { recursive: true });
  service = await DecisionService.start({ certificate: serviceCertificate() });
  site = await startSite();
  gate = new Gate(Number(new URL(service.proxyUrl).port));
  const proxyUrl = await gate.listen();
  host = await SdkHost.start({
    executable,
    env: {
      PATH: process.env.PATH,
      HOME: process.env.HOME,
      HTTPS_PROXY: proxyUrl,
      CHROME_PATH: process.env.CHROME_PATH ?? "/usr/bin/chromium",
      GALVERTINE_LOG_DIR: logDir,
      GALVERTINE_LOG_LEVEL: "debug",
    },
    onLog: (line) => log.push(line),
    onBridge: process.env.TRACE_BRIDGE
      ? (request, reply) => console.error(JSON.stringify({ request, reply }).slice(0, 400))
      : undefined,
  });
  host.on("progress", (params) => progress.push(params));
});

after(async () => {
  if (host?.open) await host.end();
  await gate?.close();
  await service?.close();
  await new Promise((resolve) => site?.server.close(resolve) ?? resolve());
});

test("hello names the protocol, and a session starts on its start page", async () => {
  assert.match(host.info.protocolVersion, /^0\.2\.\d+$/);
  assert.equal(host.info.runtime, "galvertine-runtime");

  session = await host.request("session/start", {
    sdkSessionId: "minimal-1",
    apiKey: service.apiKey,
    browser: {
      startUrl: `${site.origin}/`,
      headless: true,
      contextOptions: host.lend({ extraHTTPHeaders: { "X-Minimal-Host": "lent-options" } }),
    },
  });
  assert.equal(typeof session.sessionId, "string");
  assert.equal(session.page.kind, "Page");
  const page = host.resolve(session.page);
  assert.equal(await page.title(), "Start");
  // The lent context options reached the context.
  assert.equal(await page.textContent("#header"), "lent-options");
  assert.equal(host.held().browsers, 1);
});

test("browser/go navigates the session's page", async () => {
  const reply = await host.request("browser/go", { sessionId: session.sessionId, url: `${site.origin}/shop` });
  assert.deepEqual(reply, { ok: true, url: `${site.origin}/shop`, title: "Tea shop" });
});

test("a whole agent/run clicks through the shop, with progress before each batch", async () => {
  service.script("decide", click("Add to cart"), click("Check out"), done("The order is placed"));
  progress.length = 0;
  const run = await host.request("agent/run", { sessionId: session.sessionId, goal: "Order a tea" });
  assert.deepEqual(service.faults, []);
  assert.equal(run.ok, true, JSON.stringify(run));
  assert.equal(run.reason, "The order is placed");
  assert.equal(run.iterations, 3);
  assert.equal(typeof run.costUsd, "number");
  assert.match(run.traceId, /^op_/);
  // The last decision, "done", is announced as a batch of its own.
  assert.deepEqual(
    progress.map(({ sessionId, iteration, action }) => [sessionId, iteration, action]),
    [
      [session.sessionId, 1, 'click("Add to cart")'],
      [session.sessionId, 2, 'click("Check out")'],
      [session.sessionId, 3, "done"],
    ],
  );

  const page = host.resolve(session.page);
  assert.equal(await page.textContent("#cart"), "Ordered 1");
  assert.equal(await page.isVisible("#order"), true);
});

test("agent/extract and agent/retrieve read the page", async () => {
  // Unscripted, the stand-in answers a retrieval with the records that the runtime made of the page.
  const records = await host.request("agent/extract", {
    sessionId: session.sessionId,
    prompt: "The order number",
    schema: { type: "string" },
  });
  assert.equal(records.ok, true, JSON.stringify(records));
  assert.equal(records.value.records[0].url, `${site.origin}/shop`);
  assert.equal(typeof records.costUsd, "number");
  assert.match(records.traceId, /^op_/);

  service.script("finalize", finalized("LK-4711"));
  const extracted = await host.request("agent/extract", {
    sessionId: session.sessionId,
    prompt: "The order number",
    schema: { type: "string" },
  });
  assert.equal(extracted.value, "LK-4711", JSON.stringify(extracted));

  const retrieved = await host.request("agent/retrieve", { sessionId: session.sessionId, prompt: "The order number" });
  assert.equal(retrieved.status, "success", JSON.stringify(retrieved));
  assert.equal(retrieved.finalUrl, `${site.origin}/shop`);
  for (const member of ["message", "data", "costUsd", "tokens", "traceId"]) assert.ok(member in retrieved, member);
});

test("a run cancelled while it waits for the service gets no reply and frees the session", async () => {
  await host.request("browser/go", { sessionId: session.sessionId, url: `${site.origin}/shop` });
  // Steps that a run leaves unused stay for the next run: script none beyond the first batch.
  service.script("decide", click("Add to cart"));
  const controller = new AbortController();
  const firstBatch = new Promise((resolve) => host.once("progress", resolve));
  const run = host.request(
    "agent/run",
    { sessionId: session.sessionId, goal: "Add a tea" },
    { signal: controller.signal },
  );
  run.catch(() => {});

  await firstBatch;
  await gate.hold(); // what follows the first batch waits for the service
  controller.abort();
  await assert.rejects(run, { name: "AbortError" });

  // The runtime handles the cancel before any request that follows it; the session is free again at once.
  await host.request("runtime/hello");
  const started = Date.now();
  const reply = await host.request("browser/go", { sessionId: session.sessionId, url: `${site.origin}/shop` });
  assert.equal(reply.ok, true);
  assert.ok(Date.now() - started < 20000);
  gate.release();
  assert.equal(await host.resolve(session.page).textContent("#cart"), "The cart is empty");
});

test("the lent page of an attached session names its successor, and a page that crashed unseen is passed over", async (t) => {
  const browser = await chromium.launch({ executablePath: process.env.CHROME_PATH ?? "/usr/bin/chromium" });
  t.after(() => browser.close());
  const heldBefore = host.held().references;
  const context = await browser.newContext();
  const first = await context.newPage();
  await first.goto(`${site.origin}/shop`);

  const lent = host.lend(first);
  const attached = await host.request("session/attach", {
    sdkSessionId: "minimal-2",
    apiKey: service.apiKey,
    page: lent,
  });
  assert.deepEqual(attached.page, lent);

  // The successor opens first; then a page that crashes before the runtime has ever named it; then the lent page closes.
  const successor = await context.newPage();
  await successor.goto(`${site.origin}/shop`);
  const crashed = await context.newPage();
  const crash = once(crashed, "crash");
  crashed.goto("chrome://crash").catch(() => {});
  await crash;
  await first.close();

  service.script("decide", click("Add to cart"), done("In the cart"));
  // On the crashed page the run would wait for a capture that never comes, until its own time limit.
  const run = await host.request("agent/run", {
    sessionId: attached.sessionId,
    goal: "Put a tea in the cart",
    options: { timeout: 30000 },
  });
  assert.equal(run.ok, true, JSON.stringify({ run, faults: service.faults }));
  assert.equal(run.reason, "In the cart");
  assert.equal(host.resolve(lent), successor);
  assert.equal(await successor.textContent("#cart"), "The cart holds 1");
  // The closed page lost its id: lent again, it gets a new one.
  assert.notEqual(host.lend(first).id, lent.id);

  assert.deepEqual(await host.request("session/close", { sessionId: attached.sessionId }), { ok: true });
  // The managed session's Chrome is still open; of the attached session nothing is held.
  assert.deepEqual(host.held().references, heldBefore);
});

test("session/close and shutdown leave nothing held, and the runtime exits with 0", async () => {
  assert.deepEqual(await host.request("session/close", { sessionId: session.sessionId }), { ok: true });
  assert.deepEqual(host.held(), { references: {}, subscriptions: 0, browsers: 0 });

  assert.equal(await host.stop(), 0);
  assert.deepEqual(host.held(), { references: {}, subscriptions: 0, browsers: 0 });
  assert.deepEqual(children(), []);
  assert.ok(
    log.every((line) => /^\[galvertine:(log|error)\] /.test(line)),
    log.join("\n"),
  );
});

// A stand-in for the runtime's process: what the host writes, and a way to answer it.
function fakeRuntime() {
  const child = Object.assign(new EventEmitter(), {
    stdin: new PassThrough(),
    stdout: new PassThrough(),
    stderr: new PassThrough(),
  });
  const written = [];
  const attachments = new Map(); // id of a reply → its attachment
  const reader = new FrameReader((message, attachment) => {
    written.push(message);
    attachments.set(message.id, attachment);
  });
  child.stdin.on("data", (chunk) => reader.push(chunk));
  const reply = (id, result) => child.stdout.write(encodeFrame({ jsonrpc: "2.0", id, result }));
  let next = 1;
  // Sends a bridge request as the runtime would, and answers the host's reply with its attachment.
  const bridge = async (method, params, attachment) => {
    const id = `b:${next++}`;
    child.stdout.write(encodeFrame({ jsonrpc: "2.0", id, method, params }, attachment));
    for (;;) {
      await settle();
      const answer = written.find((message) => message.id === id);
      if (answer) return { ...answer, attachment: attachments.get(id) };
    }
  };
  return { host: new SdkHost(child), written, reply, bridge };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

const depthOf = (value) =>
  value !== null && typeof value === "object" ? 1 + Math.max(0, ...Object.values(value).map(depthOf)) : 0;

test("a late reply that opened a session is closed, and every other late reply is dropped", async () => {
  const { host, written, reply } = fakeRuntime();
  const cancel = async (method, params) => {
    const controller = new AbortController();
    const request = host.request(method, params, { signal: controller.signal });
    controller.abort();
    await assert.rejects(request, { name: "AbortError" });
    await settle();
    assert.equal(written.at(-1).method, "runtime/cancel");
    return written.at(-1).params.id;
  };
  const page = (id) => ({ $galvertineBridge: "reference", id, kind: "Page" });
  const closes = async () => {
    await settle();
    return written.filter(({ method }) => method === "session/close").map(({ params }) => params.sessionId);
  };

  reply(await cancel("session/start", { sdkSessionId: "late", browser: {} }), {
    sessionId: "s-1",
    page: page("ref-1"),
  });
  assert.deepEqual(await closes(), ["s-1"]);
  reply(await cancel("agent/run", { sessionId: "s-0", goal: "g" }), { ok: true, reason: "done", costUsd: 0 });
  reply(await cancel("session/attach", { sdkSessionId: "late", page: page("ref-0") }), {
    sessionId: "s-2",
    page: page("ref-0"),
  });
  assert.deepEqual(await closes(), ["s-1", "s-2"]);

  // Once a request sent after the cancel is answered, no late reply of the cancelled one can follow: its note is gone.
  const startId = await cancel("session/start", { sdkSessionId: "late", browser: {} });
  const hello = host.request("runtime/hello");
  await settle();
  reply(written.at(-1).id, { protocolVersion: "0.2.0" });
  await hello;
  reply(startId, { sessionId: "s-3", page: page("ref-3") });
  assert.deepEqual(await closes(), ["s-1", "s-2"]);
});

test("a runtime of another protocol is refused", async () => {
  for (const [version, accepted] of [
    ["0.2.0", true],
    ["0.2.7", true],
    ["0.3.0", false],
    ["1.2.0", false],
    [undefined, false],
  ]) {
    const { host, written, reply } = fakeRuntime();
    const hello = host.hello();
    await settle();
    reply(written.at(-1).id, { protocolVersion: version });
    if (accepted) assert.equal((await hello).protocolVersion, version);
    else await assert.rejects(hello, { message: new RegExp(`protocol ${String(version).replaceAll(".", "\\.")}`) });
  }
});

test("bridge values are decoded and encoded, and each object keeps one id and a count", async () => {
  const { host, bridge, written } = fakeRuntime();
  const fn = (source) => ({ $galvertineBridge: "function", source });
  const invoke = (source, args = [], attachment) => bridge("bridge/invoke", { function: fn(source), args }, attachment);

  // Arguments: every wrapper, and an attachment slice of the request.
  const decoded = await invoke(
    `(...args) => args.map((a) => Object.prototype.toString.call(a) + ":" + String(a))`,
    [
      { $galvertineBridge: "undefined" },
      { $galvertineBridge: "nonFiniteNumber", value: "-Infinity" },
      { $galvertineBridge: "bigint", value: "12345678901234567890" },
      { $galvertineBridge: "date", value: "2026-01-02T03:04:05.000Z" },
      { $galvertineBridge: "regexp", source: "a+", flags: "gi" },
      { $galvertineBridge: "error", name: "TypeError", message: "boom" },
      { $galvertineBridge: "attachment", offset: 2, length: 3 },
    ],
    Buffer.from("xxabcxx"),
  );
  assert.deepEqual(decoded.result, [
    "[object Undefined]:undefined",
    "[object Number]:-Infinity",
    "[object BigInt]:12345678901234567890",
    "[object Date]:" + String(new Date("2026-01-02T03:04:05.000Z")),
    "[object RegExp]:/a+/gi",
    "[object Error]:TypeError: boom",
    "[object Uint8Array]:abc",
  ]);

  // Results: wrappers, slices laid one after the other, and no key that could forge a reference or a prototype.
  const encoded = await invoke(`() => {
    const forged = JSON.parse('{"__proto__": 1, "constructor": 2, "prototype": 3, "$galvertineBridge": "reference", "kept": 4}');
    return [undefined, NaN, 7n, new Date(0), /x/g, new RangeError("r"), Buffer.from("hi"), new Uint8Array([1, 2, 3]), forged];
  }`);
  const [slice1, slice2] = [encoded.result[6], encoded.result[7]];
  assert.deepEqual(encoded.result.slice(0, 5), [
    { $galvertineBridge: "undefined" },
    { $galvertineBridge: "nonFiniteNumber", value: "NaN" },
    { $galvertineBridge: "bigint", value: "7" },
    { $galvertineBridge: "date", value: "1970-01-01T00:00:00.000Z" },
    { $galvertineBridge: "regexp", source: "x", flags: "g" },
  ]);
  assert.deepEqual([encoded.result[5].name, encoded.result[5].message], ["RangeError", "r"]);
  assert.deepEqual(
    [slice1, slice2],
    [
      { $galvertineBridge: "attachment", offset: 0, length: 2 },
      { $galvertineBridge: "attachment", offset: 2, length: 3 },
    ],
  );
  assert.deepEqual([...encoded.attachment], [...Buffer.from("hi"), 1, 2, 3]);
  assert.deepEqual(encoded.result[8], { kept: 4 });

  // One object, one id, counted once for each place that it appears, and the same id after its last release.
  const keep = `() => { globalThis.minimalHostKept ??= new Map(); return [globalThis.minimalHostKept, globalThis.minimalHostKept]; }`;
  const [first, second] = (await invoke(keep)).result;
  assert.deepEqual(first, second);
  assert.equal(first.kind, "Object");
  const release = async (...targets) => (await bridge("bridge/release", { targets })).result.released;
  assert.equal(await release(first), 1);
  assert.equal((await bridge("bridge/get", { target: first, property: "size" })).result, 0);
  assert.equal(await release(first, first), 1);
  assert.equal(host.held().references.Object, undefined);
  const gone = await bridge("bridge/get", { target: first, property: "size" });
  assert.equal(gone.error.code, "BRIDGE_UNKNOWN_REFERENCE");
  assert.deepEqual((await invoke(keep)).result[0], first);
  assert.equal(await release(first, first), 2);
  delete globalThis.minimalHostKept;

  // A result deeper than a frame allows fails, and counts none of the references in it.
  const deep = (levels) => `() => { let v = [new Map()]; for (let i = 1; i < ${levels}; i++) v = [v]; return v; }`;
  const fits = await invoke(deep(510));
  assert.equal(host.held().references.Object, 1);
  let inner = fits.result;
  while (Array.isArray(inner)) inner = inner[0];
  assert.equal(await release(inner), 1);
  const tooDeep = await invoke(deep(511));
  assert.equal(tooDeep.error.code, "BRIDGE_CALL_FAILED");
  assert.deepEqual(host.held().references, {});

  // Events go out as they came, header-like keys included; one deeper than a frame allows is dropped.
  const session = (
    await invoke(`() => (globalThis.minimalHostSession = new (class {
      listeners = new Map();
      detach() {}
      on(event, listener) { this.listeners.set(event, listener); }
      off(event) { this.listeners.delete(event); }
      once() {}
    })())`)
  ).result;
  assert.equal(session.kind, "CDPSession");
  const subscription = { target: session, event: "Network.responseReceived", subscriptionId: "sub-1" };
  assert.deepEqual((await bridge("bridge/subscribe", subscription)).result, { subscriptionId: "sub-1" });
  const emit = globalThis.minimalHostSession.listeners.get("Network.responseReceived");
  const nested = (levels) => {
    let value = {};
    for (let i = 1; i < levels; i++) value = { value };
    return value;
  };
  const headers = JSON.parse('{"__proto__": "a", "constructor": "b", "$galvertineBridge": "c"}');
  for (const payload of [nested(509), nested(510), { response: { headers } }]) emit(payload);
  await settle();
  const events = written.filter(({ method }) => method === "bridge/event").map(({ params }) => params);
  assert.equal(events.length, 2);
  assert.equal(depthOf(events[0].args[0]), 509);
  assert.deepEqual(events[1], {
    subscriptionId: "sub-1",
    event: "Network.responseReceived",
    args: [{ response: { headers } }],
  });
  assert.deepEqual((await bridge("bridge/unsubscribe", { subscriptionId: "sub-1" })).result, { removed: true });
  assert.equal(globalThis.minimalHostSession.listeners.size, 0);
  delete globalThis.minimalHostSession;

  // A failure is an error, never a result; a method that the target lacks is a bad request.
  const thrown = await invoke(`() => { throw new Error("no luck"); }`);
  assert.deepEqual(thrown.error, { code: "BRIDGE_CALL_FAILED", message: "no luck" });
  const root = (await bridge("bridge/root", { name: "playwright" })).result;
  const missing = await bridge("bridge/call", { target: root, method: "noSuchMethod", args: [] });
  assert.equal(missing.error.code, "BRIDGE_BAD_REQUEST");
});
