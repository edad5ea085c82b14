// What "agent/run" makes of a service that refuses, stalls or misbehaves. Failures that are retried without a hint
// take up to a minute, so they are left to the unit tests and their simulated clock, but for the two answers that only
// the real transport and parser can show: one that never ends, and an envelope that gives a member twice.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { readFile, readdir } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import {
  click,
  corrupted,
  decision,
  done,
  endless,
  generatePayloadKey,
  held,
  httpAnswer,
  inProgress,
  openPage,
  publishedKey,
  staleKey,
  unavailable,
  SANITIZED,
  withMemberRepeated,
} from "../../harness/testing/index.js";

const PAGE = `<title>untouched</title><button onclick="document.title = 'clicked'">Save</button>`;
const UNUSABLE_ANSWER = { code: "OPERATION_FAILED", data: { retryable: true } };

/** Runs the agent on `answers`, expects it to fail as `expected`, and returns the requests that were posted. */
async function failingRun({ run, service }, answers, expected) {
  const before = service.requests.length;
  await assert.rejects(run(answers), expected);
  return service.requests.slice(before).filter(({ kind }) => kind === "decide");
}

/** Stops the runtime, and returns all that it has written to its log directory and to standard error. */
async function everythingLogged({ host, logDirectory }) {
  await host.stop();
  const entries = await readdir(logDirectory, { recursive: true, withFileTypes: true });
  const files = entries.filter((entry) => entry.isFile()).map(({ parentPath, name }) => path.join(parentPath, name));
  return [host.runtime.stderr, ...(await Promise.all(files.map((file) => readFile(file, "utf8"))))].join("\n");
}

test("a refusal reaches the SDK as its code, and the API key reaches no log", async (t) => {
  const rig = await openPage(t, PAGE, { env: { GALVERTINE_LOG_LEVEL: "debug" } });

  const retried = await failingRun(rig, Array(4).fill(unavailable()), {
    code: "SERVICE_UNAVAILABLE",
    data: { retryable: true },
  });
  assert.equal(retried.length, 4);
  assert.equal(new Set(retried.map(({ body }) => body.requestId)).size, 1);
  assert.equal(new Set(retried.map(({ iv }) => iv)).size, 4);

  const blocked = { error: { code: "content_filter", message: "no" }, retryable: true };
  const finalAnswers = [
    [httpAnswer(401), { code: "AUTHENTICATION_FAILED" }],
    [httpAnswer(402), { code: "USAGE_LIMIT" }],
    [httpAnswer(503, blocked), { code: "ResponsibleAIPolicyViolation", data: blocked }],
  ];
  for (const [answer, expected] of finalAnswers) assert.equal((await failingRun(rig, [answer], expected)).length, 1);

  const logged = await everythingLogged(rig);
  assert.match(logged, /decide request/);
  assert.ok(!logged.includes(rig.service.apiKey));
});

test("a stale key and a slow decision do not use up the retries", async (t) => {
  const { run, service } = await openPage(t, PAGE);

  const result = await run([staleKey(), ...Array(5).fill(inProgress()), done()]);

  assert.equal(result.ok, true);
  assert.equal(service.received("key").length, 2);
  assert.equal(service.received("decide").length, 7);
});

test("nothing is sealed for a weak key, and no action of a faulty answer runs", async (t) => {
  const rig = await openPage(t, PAGE);

  await failingRun(rig, [decision(click("Save"), { notes: "unknown" })], UNUSABLE_ANSWER);
  await failingRun(rig, [[click("Save"), { kind: "goBack" }]], UNUSABLE_ANSWER);
  await rig.service.rotateKey({ modulusBits: 2048 });
  assert.deepEqual(await failingRun(rig, [click("Save")], UNUSABLE_ANSWER), []);
  assert.equal(await rig.page.title(), "untouched");

  // The SDK is told only the code. The log names the cause.
  const logged = await everythingLogged(rig);
  assert.match(logged, /unsupported v2 decision response field notes/);
  assert.match(logged, /actions\[1\] is invalid: missing field `reasoning`/);
  assert.match(logged, /public key is RSA-2048; at least RSA-3072 is required/);
});

test("a key answer or an envelope that gives a member twice is refused", async (t) => {
  const rig = await openPage(t, PAGE);
  const twice = (object) => withMemberRepeated(object, "kid", "another");

  // A key of the service's own making, so that only the repeated member can be at fault.
  rig.service.script("key", httpAnswer(200, twice(publishedKey(await generatePayloadKey()))));
  assert.deepEqual(await failingRun(rig, [], { code: "OPERATION_FAILED" }), []);
  // An envelope whose first kid is not the request's, with the decision's own after it: retried, then refused.
  rig.service.always("decide", corrupted(done(), twice));
  assert.equal((await failingRun(rig, [], { code: "OPERATION_FAILED" })).length, 4);
  assert.equal(await rig.page.title(), "untouched");

  const logged = await everythingLogged(rig);
  assert.match(
    logged,
    /payload encryption key response is invalid: payload JSON serialization failed: duplicate field `kid`/,
  );
  assert.match(logged, /v2 decision response is not a valid encrypted envelope: duplicate field `kid`/);
});

test("cancelling during a hinted wait frees the session and posts nothing more", async (t) => {
  const { run, service, host } = await openPage(t, PAGE);
  const busy = held(unavailable({ retryAfterMs: 60_000 }));
  const controller = new AbortController();
  const cancelled = assert.rejects(run([busy], { signal: controller.signal }));
  await busy.reached;
  busy.resume();
  // A whole conversation with the service, which gives the answer above time to arrive.
  await host.preflight({ checkBrowser: false });

  controller.abort();
  await cancelled;

  assert.equal((await run([done()])).ok, true);
  const [first, ...later] = service.received("decide");
  assert.deepEqual(
    later.map(({ runId }) => runId === first.runId),
    [false],
  );
  assert.equal(host.runtime.unansweredIds.length, 1);
});

/** The resident size of a process, in bytes. */
function residentBytes(pid) {
  const [, kilobytes] = readFileSync(`/proc/${pid}/status`, "utf8").match(/^VmRSS:\s+(\d+) kB$/m);
  return Number(kilobytes) * 1024;
}

/** `exceeded` rejects as soon as the process holds `limit` bytes or more, until `stop()`. */
function watchResidentSize(pid, limit) {
  let sampler;
  const exceeded = new Promise((_resolve, reject) => {
    sampler = setInterval(() => {
      const size = residentBytes(pid);
      if (size >= limit) reject(new Error(`the runtime's resident size reached ${size} bytes, against ${limit}`));
    }, 20);
  });
  return { exceeded, stop: () => clearInterval(sampler) };
}

test("an answer that never ends fails the run in good time, and the runtime does not swell", async (t) => {
  // The read would otherwise last for the request's minute, and hold all that it read. The refusals before it ask for
  // an immediate retry, so the run's length is that of the one endless read.
  const rig = await openPage(t, PAGE, { session: { llmTimeoutMs: 60_000 } });

  const started = performance.now();
  // Without the bound it would grow by gigabytes. The body may take up to 32 MiB. A sanitizer build idles past 100 MB
  // and keeps up to 256 MiB of freed blocks in its quarantine, which the runtime does not control.
  const MiB = 1024 * 1024;
  const pid = rig.host.runtime.pid;
  const grown = residentBytes(pid) + 2 * 32 * MiB + (SANITIZED ? 256 * MiB : 0);
  const size = watchResidentSize(pid, SANITIZED ? grown : Math.min(grown, 100 * MiB));
  const answers = [unavailable(), unavailable(), unavailable(), endless()];
  const retried = await Promise.race([
    failingRun(rig, answers, { code: "SERVICE_UNAVAILABLE" }),
    size.exceeded,
  ]).finally(size.stop);
  const took = performance.now() - started;
  assert.equal(retried.length, 4);
  assert.ok(took < 20_000, `the run took ${took} ms`);
  const logged = await everythingLogged(rig);
  assert.match(logged, /v2 decision response network error: the answer's body is longer than 33554432 bytes/);
});
