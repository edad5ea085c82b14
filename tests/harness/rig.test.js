import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { rm } from "node:fs/promises";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { selfSignedCertificate } from "../../harness/loopback.js";
import { SERVICE_HOST, startRig } from "../../harness/testing/index.js";

const command = {
  executable: process.execPath,
  args: [fileURLToPath(new URL("fixtures/puppet-runtime.js", import.meta.url))],
};
const certificate = await selfSignedCertificate(SERVICE_HOST);

/** Starts a rig for a make-believe test, which `end()` ends. */
async function startPuppetRig(t) {
  let end;
  const rig = await startRig(
    { passed: true, after: (hook) => (end = hook), diagnostic() {} },
    { command, certificate },
  );
  t.after(() =>
    end()
      .catch(() => {})
      .then(() => rm(rig.logDirectory, { recursive: true, force: true })),
  );
  return { ...rig, end };
}

test("a clean test leaves neither browser nor logs, and sees what is given back late", async (t) => {
  const { host, attach, assertHeld, assertNothingHeld, logDirectory, end } = await startPuppetRig(t);
  const { page } = await attach("<title>inline</title>");
  assert.equal(await page.title(), "inline");

  const ask = (method, params) => host.runtime.request("puppet/ask", { method, params });
  const root = await ask("bridge/root", { name: "playwright" });
  const chromium = await ask("bridge/get", { target: root, property: "chromium" });
  await assertHeld({ references: { BrowserType: 1 }, subscriptions: [], cdpSessions: 0, browsers: 0 });
  const released = assertNothingHeld().then(() => host.held().references);
  await ask("bridge/release", { targets: [chromium] });
  assert.deepEqual(await released, {});

  await end();
  assert.equal(page.isClosed(), true);
  assert.equal(existsSync(logDirectory), false);
});

test("a test fails, and keeps its logs, when the runtime or the service had trouble", async (t) => {
  const cases = [
    [({ host }) => host.runtime.request("puppet/die"), /exited with 3, not 0\nlast words/],
    [({ host }) => host.runtime.request("puppet/write", { bytes: Array(12).fill(0) }), /expected a GVR1 frame/],
    [async ({ service }) => service.faults.push(new Error("malformed request")), /malformed request/],
  ];
  for (const [causeTrouble, expected] of cases) {
    const rig = await startPuppetRig(t);
    await causeTrouble(rig).catch(() => {});
    await assert.rejects(rig.end(), expected);
    assert.equal(existsSync(rig.logDirectory), true);
  }
});
