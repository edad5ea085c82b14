import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { selfSignedCertificate } from "../../harness/loopback.js";
import { SERVICE_HOST, hangUp, held, httpAnswer, serviceCertificate, startRig } from "../../harness/testing/index.js";

const byName = ({ checks }) => Object.fromEntries(checks.map(({ name, ...check }) => [name, check]));

/** Starts a rig whose `check` runs the hosted checks alone, with a time limit that a loaded machine cannot reach. */
async function startHostedChecks(t, options) {
  const rig = await startRig(t, options);
  const defaults = { apiKey: rig.service.apiKey, checkBrowser: false, timeoutMs: 120_000 };
  return { ...rig, check: (params, control) => rig.host.preflight({ ...defaults, ...params }, control) };
}

test("a healthy service, a funded account and a working browser pass", async (t) => {
  const { check, service, host, logs, assertNothingHeld } = await startHostedChecks(t, {
    env: { GALVERTINE_LOG_LEVEL: "debug" },
  });

  assert.deepEqual(await check({ checkBrowser: undefined }), {
    ok: true,
    hasApiKey: true,
    checks: [
      { name: "service", ok: true, message: "Hosted Galvertine API is reachable.", details: { status: "ok" } },
      { name: "apiKey", ok: true, message: "API key is configured." },
      { name: "usage", ok: true, message: "Account balance is $12.5000", details: { balanceUsd: 12.5 } },
      { name: "browser", ok: true, message: "Managed Chrome launched successfully." },
    ],
  });
  assert.equal(service.requests[0].headers.authorization, undefined);
  await assertNothingHeld();
  await host.stop();
  const records = await logs();
  assert.ok(records.length > 0 && !JSON.stringify(records).includes(service.apiKey));
});

test("the service's answers decide the hosted checks", async (t) => {
  const { check, service } = await startHostedChecks(t);
  const redirect = httpAnswer(302, undefined, { location: "/v2/usage" });
  const cases = [
    ["health", httpAnswer(503, {}), { ok: false, message: "Service health returned HTTP 503" }],
    ["health", redirect, { ok: false, message: "Service health returned HTTP 302" }],
    [
      "usage",
      httpAnswer(200, { balanceUsd: 0 }),
      { ok: false, message: "Account balance is $0.0000", details: { balanceUsd: 0 } },
    ],
    [
      "usage",
      httpAnswer(402, { error: "x" }),
      { ok: false, message: "Usage check returned HTTP 402", details: { error: "x" } },
    ],
    ["usage", httpAnswer(200, Buffer.from("not json")), { ok: true, message: "Usage endpoint returned successfully." }],
  ];
  for (const [kind, answer, expected] of cases) {
    service.script(kind, answer);
    const result = await check();
    assert.deepEqual(byName(result)[kind === "health" ? "service" : "usage"], expected);
    assert.equal(result.ok, expected.ok);
  }

  service.always("usage", hangUp());
  const { usage } = byName(await check());
  assert.equal(usage.message, "Usage check failed.");
  assert.match(usage.details, /^hosted service usage check network error: /);
});

test("unusable parameters are failed checks, not errors", async (t) => {
  const { check, service } = await startHostedChecks(t, { env: { GALVERTINE_API_KEY: "never read" } });

  const withoutKey = await check({ apiKey: "" });
  assert.deepEqual([withoutKey.ok, withoutKey.hasApiKey], [false, false]);
  assert.match(byName(withoutKey).apiKey.message, /^Missing API key\./);
  assert.deepEqual(withoutKey.checks.slice(2), [
    { name: "usage", ok: true, skipped: true, message: "Skipped usage check because API key is missing." },
    { name: "browser", ok: true, skipped: true, message: "Browser check skipped." },
  ]);

  const withoutTime = byName(await check({ timeoutMs: 0 }));
  assert.match(withoutTime.service.details, /request timeout must be greater than zero$/);
  assert.equal(withoutTime.usage.details, withoutTime.service.details);

  assert.match(byName(await check({ apiKey: `${service.apiKey}\r\nX: y` })).usage.details, /control byte$/);
  assert.equal(service.received("usage").length, 0);
});

test("a browser that cannot be launched is a failed check", async (t) => {
  const { check, host, assertNothingHeld } = await startHostedChecks(t);
  host.intercept.fail("launch", { message: "no display", times: Infinity });

  const { browser } = byName(await check({ checkBrowser: true }));

  assert.deepEqual([browser.ok, browser.message], [false, "Managed Chrome launch failed."]);
  assert.match(browser.details, /no display/);
  await assertNothingHeld();
});

test("a cancelled preflight goes no further and is not answered", async (t) => {
  const { check, host, service } = await startHostedChecks(t);
  const health = held(httpAnswer(200));
  service.script("health", health);
  const controller = new AbortController();
  const cancelled = assert.rejects(check({}, { signal: controller.signal }));

  await health.reached;
  controller.abort();
  await cancelled;
  await host.runtime.request("runtime/hello");
  health.resume();

  assert.equal((await check()).ok, true);
  assert.equal(service.received("usage").length, 1);
  assert.equal(host.runtime.unansweredIds.length, 1);
});

test("only the compiled-in authority is trusted, and only for the service's name", async (t) => {
  const impostors = {
    "another authority": { certificate: await selfSignedCertificate(SERVICE_HOST), reason: /self.signed/ },
    "another name": { certificate: serviceCertificate("other-name.pem"), reason: /subject name/ },
  };
  for (const [name, { certificate, reason }] of Object.entries(impostors)) {
    await t.test(name, async (t) => {
      // The environment vouches for the impostor, in vain.
      const bundle = path.join(await mkdtemp(path.join(tmpdir(), "galvertine-roots-")), "roots.pem");
      t.after(() => rm(path.dirname(bundle), { recursive: true }));
      await writeFile(bundle, certificate.cert);
      const env = { SSL_CERT_FILE: bundle, CURL_CA_BUNDLE: bundle };
      const { check, service } = await startHostedChecks(t, { certificate, env });

      const checks = byName(await check());

      assert.equal(checks.service.message, "Hosted Galvertine API is not reachable.");
      assert.match(checks.service.details, reason);
      assert.equal(checks.usage.ok, false);
      assert.deepEqual(service.requests, []);
    });
  }
});
