// The minimal SDK host of examples/ against the real runtime, a real Chromium and the stand-in decision service.

import assert from "node:assert/strict";
import { once } from "node:events";
import { mkdirSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

import { startRuntime } from "../../examples/minimal-sdk-host.js";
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

test("an SDK host on playwright-core drives a whole session and lets go of everything", async (t) => {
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
  const progress = [];
  host.on("agent/progress", (params) => progress.push(params));

  const hello = await host.request("runtime/hello");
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
