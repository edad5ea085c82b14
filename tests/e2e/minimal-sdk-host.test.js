// The minimal SDK host of examples/ against the real runtime, a real Chromium and the stand-in decision service.

import assert from "node:assert/strict";
import { EventEmitter, once } from "node:events";
import { mkdirSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";
import { PassThrough } from "node:stream";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

import { encodeFrame, FrameDecoder, RuntimeHost, startRuntime } from "../../examples/minimal-sdk-host.js";
import { click, DecisionService, done, finalized, held, serviceCertificate } from "../../harness/testing/index.js";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const buildDir = path.resolve(root, process.env.GALVERTINE_BUILD_DIR ?? "build/release");

const PAGE = `<!doctype html>
<html><head><title>Cart</title></head>
<body>
  <h1>Your cart</h1>
  <p id="status">The cart is empty</p>
  <p>Order number: <span id="order">LK-48213</span></p>
  <button onclick="document.getElementById('status').textContent = 'Added to the cart'">Add to cart</button>
</body></html>`;

async function startSite() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    response.end(PAGE);
  });
  server.listen(0, "127.0.0.1");
  await once(server, "listening");
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

async function startAll(t) {
  const site = await startSite();
  t.after(() => {
    site.server.closeAllConnections();
    site.server.close();
  });
  const service = await DecisionService.start({ certificate: serviceCertificate() });
  t.after(() => service.close());

  const logDir = path.join(buildDir, "minimal-sdk-host", "logs");
  mkdirSync(logDir, { recursive: true });
  const host = startRuntime({
    command: path.join(buildDir, "bin", "galvertine-runtime-local"),
    env: {
      PATH: process.env.PATH,
      HOME: process.env.HOME,
      HTTPS_PROXY: service.proxyUrl,
      CHROME_PATH: process.env.CHROME_PATH ?? "/usr/bin/chromium",
      GALVERTINE_LOG_DIR: logDir,
      ...(process.env.GALVERTINE_LOG_LEVEL ? { GALVERTINE_LOG_LEVEL: process.env.GALVERTINE_LOG_LEVEL } : {}),
    },
  });
  t.after(() => host.stop());
  return { site, service, host };
}

test("an SDK host on playwright-core drives a whole session and lets go of everything", async (t) => {
  const { site, service, host } = await startAll(t);
  const progress = [];
  host.on("agent/progress", (params) => progress.push(params));

  const hello = await host.hello();
  assert.equal(hello.runtime, "galvertine-runtime");
  assert.match(hello.protocolVersion, /^\d+\.\d+\.\d+$/);

  const { sessionId, page: pageReference } = await host.request("session/start", {
    sdkSessionId: "minimal-1",
    apiKey: service.apiKey,
    browser: { headless: true },
  });
  assert.equal(pageReference.kind, "Page");

  const go = await host.request("browser/go", { sessionId, url: site.url, waitUntil: "load" });
  assert.deepEqual(go, { ok: true, url: site.url, title: "Cart" });

  // Two decisions: a click whose effect the page shows, then done.
  service.script("decide", click("Add to cart"), done("The item is in the cart"));
  const run = await host.request("agent/run", { sessionId, goal: "Put the item in the cart" });
  assert.equal(run.ok, true, JSON.stringify({ run, faults: service.faults }));
  assert.equal(run.reason, "The item is in the cart");
  assert.equal(run.iterations, 2);
  assert.ok(
    progress.some((p) => p.sessionId === sessionId && /click/.test(p.action)),
    JSON.stringify(progress),
  );
  const page = host.resolve(pageReference);
  assert.equal(await page.textContent("#status"), "Added to the cart");

  // The stand-in's default value is the records that it retrieved; a script gives the value that the schema asks for.
  service.script("finalize", finalized("LK-48213"));
  const extracted = await host.request("agent/extract", {
    sessionId,
    prompt: "The order number",
    schema: { type: "string" },
  });
  assert.equal(extracted.ok, true, JSON.stringify(extracted));
  assert.equal(extracted.value, "LK-48213");
  assert.match(extracted.traceId, /^op_/);

  // A run that is cancelled while the service holds its decision gets no reply: it settles here.
  const step = held(done("never"));
  service.script("decide", step);
  const controller = new AbortController();
  const cancelled = host.request("agent/run", { sessionId, goal: "Wait" }, { signal: controller.signal });
  await step.reached;
  controller.abort();
  await assert.rejects(cancelled, { name: "AbortError" });
  step.resume();

  assert.deepEqual(await host.request("session/close", { sessionId }), { ok: true });
  // The last session of its Chrome takes the browser with it, and the runtime has let go of the page.
  assert.deepEqual(host.held(), { references: 0, subscriptions: 0, cdpSessions: 0, browsers: 0 });
  assert.deepEqual(await host.request("runtime/shutdown"), { ok: true });
  assert.equal(await host.exited, 0);
  assert.deepEqual(host.held(), { references: 0, subscriptions: 0, cdpSessions: 0, browsers: 0 });
});

test("the lent page of an attached session names its successor, and a popup that crashed unseen is passed over", async (t) => {
  const { site, service, host } = await startAll(t);
  const browser = await chromium.launch({ executablePath: process.env.CHROME_PATH ?? "/usr/bin/chromium" });
  t.after(() => browser.close());
  const context = await browser.newContext();
  const first = await context.newPage();
  await first.goto(site.url);
  await host.hello();

  const lent = host.lend(first);
  const { sessionId, page } = await host.request("session/attach", {
    sdkSessionId: "minimal-attached",
    apiKey: service.apiKey,
    page: lent,
  });
  assert.deepEqual(page, lent);

  // The successor opens first; then a page that crashes before the runtime has ever named it, and the lent page closes.
  const successor = await context.newPage();
  await successor.goto(site.url);
  const crashed = await context.newPage();
  const crash = once(crashed, "crash");
  crashed.goto("chrome://crash").catch(() => {});
  await crash;
  await first.close();

  service.script("decide", click("Add to cart"), done("The item is in the cart"));
  // A run on the crashed page would wait for a capture that never comes, until its own time limit.
  const run = await host.request("agent/run", {
    sessionId,
    goal: "Put the item in the cart",
    options: { timeout: 30000 },
  });
  assert.equal(run.ok, true, JSON.stringify({ run, faults: service.faults }));
  assert.equal(host.resolve(lent), successor);
  assert.equal(await successor.textContent("#status"), "Added to the cart");
  // The closed page lost its id: named again, it would be another object's.
  assert.notEqual(host.lend(first).id, lent.id);

  assert.deepEqual(await host.request("session/close", { sessionId }), { ok: true });
  assert.deepEqual(host.held(), { references: 0, subscriptions: 0, cdpSessions: 0, browsers: 0 });
});

// A stand-in for the runtime's process: what the host writes, and a way to answer it.
function fakeRuntime() {
  const child = Object.assign(new EventEmitter(), { stdin: new PassThrough(), stdout: new PassThrough() });
  const written = [];
  const decoder = new FrameDecoder();
  child.stdin.on("data", (chunk) => written.push(...decoder.push(chunk).map(({ message }) => message)));
  const reply = (id, result) => child.stdout.write(encodeFrame({ jsonrpc: "2.0", id, result }));
  return { host: new RuntimeHost(child), written, reply };
}

test("a late reply that opened a session is closed, and every other late reply is dropped", async () => {
  const { host, written, reply } = fakeRuntime();
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  const sent = async () => (await settle(), written.at(-1));
  const cancel = async (method, params) => {
    const controller = new AbortController();
    const request = host.request(method, params, { signal: controller.signal });
    controller.abort();
    await assert.rejects(request, { name: "AbortError" });
    return (await sent()).params.id;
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
  reply((await sent()).id, { protocolVersion: "0.2.0" });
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
  ]) {
    const { host, written, reply } = fakeRuntime();
    const hello = host.hello();
    await new Promise((resolve) => setImmediate(resolve));
    reply(written.at(-1).id, { protocolVersion: version });
    if (accepted) assert.equal((await hello).protocolVersion, version);
    else await assert.rejects(hello, { message: new RegExp(`protocol ${version.replaceAll(".", "\\.")}`) });
  }
});
