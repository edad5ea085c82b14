import assert from "node:assert/strict";
import { once } from "node:events";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { readFrames } from "../../harness/sdk-host/frames.js";
import { Browsers, CHROME_PATH, SdkHost, encodeFrame } from "../../harness/sdk-host/index.js";

const PUPPET = fileURLToPath(new URL("fixtures/puppet-runtime.js", import.meta.url));

function startHost(t) {
  const host = new SdkHost({ executable: process.execPath, args: [PUPPET] });
  t.after(() => host.stop());
  return { host, ask: (method, params) => host.runtime.request("puppet/ask", { method, params }) };
}

const invocation = (source) => ({ function: { $galvertineBridge: "function", source }, args: [] });

test("frames are read wherever the stream is cut", async () => {
  const frames = [
    { message: { text: "é" }, attachment: Buffer.from([1, 2, 3]) },
    { message: {}, attachment: Buffer.alloc(0) },
  ];
  const bytes = Buffer.concat(frames.map(({ message, attachment }) => encodeFrame(message, attachment)));
  assert.equal(bytes.toString("latin1", 0, 12), "GVR1\0\0\0\x0d\0\0\0\x03");
  for (let cut = 0; cut <= bytes.length; cut++) {
    const read = [];
    for await (const frame of readFrames([bytes.subarray(0, cut), bytes.subarray(cut)])) read.push(frame);
    assert.deepEqual(read, frames);
  }
});

test("output that a real SDK would refuse ends the connection", async (t) => {
  const cases = [
    [Buffer.from("a stray line of logging\n"), /expected a GVR1 frame/],
    [encodeFrame({ id: 1, result: null }), /not a JSON-RPC 2.0 message/],
    [encodeFrame({ jsonrpc: "2.0", id: 99, result: null }), /a reply to no request/],
    [encodeFrame({ jsonrpc: "2.0", id: 1, error: { code: -1, message: "" } }), /either a result or an error/],
    [encodeFrame({ jsonrpc: "2.0", id: 1, method: "bridge/root" }), /request id must be/],
    [encodeFrame({ jsonrpc: "2.0", method: "agent/gossip" }), /unknown notification/],
  ];
  for (const [bytes, expected] of cases) {
    const { host } = startHost(t);
    await assert.rejects(host.runtime.request("puppet/write", { bytes: [...bytes] }), expected);
    assert.match(host.runtime.violation.message, expected);
  }
});

test("a runtime that dies or cannot start fails its requests with the reason", async (t) => {
  const { host } = startHost(t);
  await assert.rejects(host.runtime.request("puppet/die"), /exited \(3\).*last words/s);
  await assert.rejects(host.hello(), /exited \(3\)/);
  assert.deepEqual(await host.stop(), { code: 3, signal: null });
  await assert.rejects(new SdkHost({ executable: "/nonexistent/runtime" }).hello(), /ENOENT/);
});

test("a session reports progress and can be cancelled", async (t) => {
  const browsers = new Browsers();
  t.after(() => browsers.closeAll());
  const page = await (await browsers.launch()).newPage();
  const { host } = startHost(t);
  const session = await host.attachSession(page);
  assert.equal(session.page, page);
  assert.deepEqual(host.held().references, {});

  const cancellation = new AbortController();
  const run = session.run("buy milk", {}, { signal: cancellation.signal });
  await once(host, "progress");
  cancellation.abort();
  await Promise.all([assert.rejects(run, { name: "AbortError" }), once(host, "progress")]);
  assert.deepEqual(
    session.progress.map(({ message }) => message),
    ["buy milk", "cancelled 2"],
  );
  assert.deepEqual(host.runtime.unansweredIds, [2]);
});

test("bridge requests can be recorded, held back and failed", async (t) => {
  const { host, ask } = startHost(t);
  const recorded = host.intercept.record("bridge/invoke");
  host.intercept.fail("bridge/invoke", { code: "BRIDGE_PAGE_CLOSED" });
  const { reached, resume } = host.intercept.hold("bridge/invoke");

  await assert.rejects(ask("bridge/invoke", invocation("() => 1")), { code: "BRIDGE_PAGE_CLOSED" });
  const held = ask("bridge/invoke", invocation("() => 2"));
  await reached;
  assert.equal(await Promise.race([held, ask("bridge/invoke", invocation("() => 3"))]), 3);
  resume();
  assert.equal(await held, 2);
  assert.equal(recorded.length, 3);

  const colourful = invocation(String.raw`() => { throw new Error("\x1b[2mCall log\x1b[22m") }`);
  await assert.rejects(ask("bridge/invoke", colourful), { code: "BRIDGE_CALL_FAILED", message: "Call log" });
});

test("a result that fits no frame fails its request, and not the connection", async (t) => {
  const { ask } = startHost(t);
  await assert.rejects(ask("bridge/invoke", invocation("() => Buffer.alloc(2 ** 27 + 1)")), /too large for a frame/);
  assert.equal(await ask("bridge/invoke", invocation("() => 1")), 1);
});

test("stopping closes a browser that the runtime left running", async (t) => {
  const { host, ask } = startHost(t);
  const root = await ask("bridge/root", { name: "playwright" });
  const chromium = await ask("bridge/get", { target: root, property: "chromium" });
  await ask("bridge/call", { target: chromium, method: "launch", args: [{ executablePath: CHROME_PATH }] });
  assert.equal(host.held().browsers, 1);
  assert.deepEqual(await host.stop(), { code: 0, signal: null });
  assert.equal(host.held().browsers, 0);
});
