// A whole run under faults: each kind of bridge request failing or going unanswered, a browser or a renderer that
// dies, a service that hangs up in mid-answer, and an SDK that closes the runtime's input or output.

import assert from "node:assert/strict";
import { once } from "node:events";
import { test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";
import {
  Browsers,
  RpcError,
  click,
  cutShort,
  done,
  openPage,
  startRig,
  typeText,
} from "../../harness/testing/index.js";

const FORM = `<input aria-label="Name"><button onclick="document.title = 'saved'">Save</button>`;

/** Longer than any case needs: a case that takes this long waits where nothing says that it should. */
const REPLY_LIMIT_MS = 30_000;

/** What sets a bridge request apart: its method, and the method that it calls or the CDP command that it sends. */
const kindOf = ({ name, method, cdpMethod }) =>
  [name, name === "bridge/call" || name === "bridge/callLifecycleAware" ? method : undefined, cdpMethod]
    .filter(Boolean)
    .join(" ");

/**
 * A request that gives something back fails after it has been served: refused, it would leave the SDK holding what
 * the runtime let go of, which the runtime cannot mend.
 */
const givesBack = ({ name, method }) => ["bridge/release", "bridge/unsubscribe"].includes(name) || method === "detach";
const refuse = (request, proceed) =>
  (givesBack(request) ? proceed() : Promise.resolve()).then(() =>
    Promise.reject(new RpcError("BRIDGE_CALL_FAILED", "injected failure")),
  );

/** Settles with the reply, or fails the test when the runtime neither answers nor exits in time. */
async function replyOf(request, what) {
  const timedOut = delay(REPLY_LIMIT_MS, undefined, { ref: false }).then(() => {
    throw new Error(`${what}: no reply within ${REPLY_LIMIT_MS} ms`);
  });
  return Promise.race([
    request.then(
      (result) => ({ result }),
      (error) => ({ error }),
    ),
    timedOut,
  ]);
}

/** Asserts that `error` is the runtime's own clear error reply, not a lost connection. */
function assertErrorReply(error, what) {
  assert.ok(error instanceof RpcError, `${what}: ${error?.stack ?? error}`);
  assert.match(error.code, /^[A-Z_]+$/, what);
  assert.notEqual(error.message, "", what);
}

/**
 * Holds back the next request that `matches`, and can be withdrawn while nothing has reached it. `served` settles
 * once the request, resumed, has been served.
 */
function holdOnce(host, matches) {
  let arrive, resume, serve;
  const reached = new Promise((resolve) => (arrive = resolve));
  const resumed = new Promise((resolve) => (resume = resolve));
  const served = new Promise((resolve) => (serve = resolve));
  const remove = host.intercept.add(
    matches,
    (request, proceed) => {
      arrive(request);
      const reply = resumed.then(proceed);
      serve(reply.catch(() => {}));
      return reply;
    },
    { times: 1 },
  );
  return { reached, resume, served, remove };
}

/**
 * Requests that the runtime makes when Chrome reports something or a clock runs out, not because a run reaches them: a
 * managed page's DOM coverage is renewed after Chrome says that its document was updated, which may come after the run
 * has ended, and the trace kept running between captures is ended once it has run for 10 s, which only a slow run lasts.
 */
const MADE_BY_EVENTS = new Set(["bridge/call send DOM.getDocument", "bridge/call send Tracing.end"]);

/**
 * As many runtimes as sweep side by side. The first drives a browser of its own; the others are attached to pages of
 * one shared browser, so that the sweep costs two browsers.
 */
const LANES = 4;

/** The first decision of each run types and clicks, and the second, which sees the batch observed, ends it. */
const FILL_IN = ({ perception }) =>
  perception.state.iteration === 1 ? [typeText("Name", "Ada"), click("Save")] : done();

async function openLane(t, sharedBrowser) {
  const rig = await startRig(t);
  rig.service.always("decide", FILL_IN);
  async function openSession() {
    let session;
    if (sharedBrowser) {
      const page = await (await sharedBrowser.newContext()).newPage();
      await page.goto(rig.site.page(FORM));
      session = await rig.host.attachSession(page, { apiKey: rig.service.apiKey });
    } else {
      ({ session } = await rig.open(FORM));
    }
    return { ...rig, session, run: (control) => session.run("Fill in the form", {}, control) };
  }
  return { ...(await openSession()), openSession };
}

/**
 * Fails the first request of `kind` in a run, and then checks that the SDK holds what it held `heldBefore`. Resolves
 * with whether the run made one.
 */
async function failOnce({ host, run, assertHeld }, kind, heldBefore) {
  let made = false;
  const remove = host.intercept.add(
    (request) => kindOf(request) === kind,
    (request, proceed) => {
      made = true;
      return refuse(request, proceed);
    },
    { times: 1 },
  );
  const { result, error } = await replyOf(run(), kind);
  remove();
  if (error) assertErrorReply(error, kind);
  else assert.equal(typeof result.ok, "boolean");
  if (heldBefore) await assertHeld(heldBefore);
  return made;
}

/** Holds the first request of `kind` in a run back and cancels the run. Resolves with whether the run made one. */
async function cancelWhileUnanswered({ host, run, assertHeld }, kind, heldBefore) {
  const gate = holdOnce(host, (request) => kindOf(request) === kind);
  const cancellation = new AbortController();
  const running = replyOf(run({ signal: cancellation.signal }), kind);
  const reached = await Promise.race([gate.reached, running]);
  if (!("name" in reached)) {
    gate.remove();
    return false;
  }
  cancellation.abort();
  assert.equal((await running).error?.name, "AbortError");
  await host.hello();
  gate.resume();
  // What the late reply hands over is the runtime's to give back too.
  await gate.served;
  if (heldBefore) await assertHeld(heldBefore);
  return true;
}

const SWEEP_TITLE = "each kind of bridge request in a run fails once, then goes unanswered and is cancelled";
test(SWEEP_TITLE, { concurrency: LANES }, async (t) => {
  const browsers = new Browsers();
  t.after(() => browsers.closeAll());
  const sharedBrowser = await browsers.launch();
  const lanes = await Promise.all(Array.from({ length: LANES }, (_, i) => openLane(t, i > 0 && sharedBrowser)));

  // One clean run in each lane tells the kinds of request that its runs make.
  const kindsOf = await Promise.all(
    lanes.map(async ({ host, run, service, session }) => {
      const kinds = new Set();
      const stopRecording = host.intercept.add(
        () => true,
        (request, proceed) => {
          kinds.add(kindOf(request));
          return proceed();
        },
      );
      assert.equal((await run()).ok, true);
      stopRecording();
      assert.equal(await session.page.title(), "saved");
      const second = service.received("decide")[1];
      assert.equal(second.perception.state.iteration, 2);
      assert.notEqual(second.perception.actionObservation?.batchId, undefined);
      return kinds;
    }),
  );
  const kinds = [...new Set(kindsOf.flatMap((kinds) => [...kinds]))];
  const unmade = new Map(kinds.map((kind) => [kind, []]));

  const cases = [
    ...kinds.map((kind) => [`${kind} fails`, kind, failOnce]),
    ...kinds.map((kind) => [`${kind} goes unanswered and is cancelled`, kind, cancelWhileUnanswered]),
  ];
  await Promise.all(
    lanes.map((lane, i) =>
      t.test(`lane ${i + 1}`, async (t) => {
        const heldBefore = lane.host.held();
        for (;;) {
          const next = cases.findIndex(([, kind]) => kindsOf[i].has(kind));
          if (next < 0) break;
          const [name, kind, sweep] = cases.splice(next, 1)[0];
          await t.test(name, async () => {
            if (await sweep(lane, kind, heldBefore)) return;
            // A request that only the first run of a session makes is swept in a session of its own.
            const fresh = await lane.openSession();
            if (!(await sweep(fresh, kind))) unmade.get(kind).push(sweep.name);
            await fresh.session.close();
            await lane.assertHeld(heldBefore);
          });
        }
        // The session takes the next request after the last case as after every other.
        assert.equal((await lane.run()).ok, true);
        await lane.assertHeld(heldBefore);
      }),
    ),
  );
  assert.deepEqual(cases, []);
  // A request that only some runs make, such as a wait for a page that is still busy, may be missed by a case, but
  // not by both of its kind, unless the browser's events rather than the run make it.
  const missed = [...unmade].filter(([, sweeps]) => sweeps.length > 0);
  if (missed.length > 0) t.diagnostic(`not made in the run of ${JSON.stringify(Object.fromEntries(missed))}`);
  assert.deepEqual(
    missed.filter(([kind, sweeps]) => sweeps.length === 2 && !MADE_BY_EVENTS.has(kind)),
    [],
  );
});

/** The process id of the browser that `page` lives in. */
async function browserPidOf(page) {
  const cdp = await page.context().browser().newBrowserCDPSession();
  const { processInfo } = await cdp.send("SystemInfo.getProcessInfo");
  await cdp.detach();
  return processInfo.find(({ type }) => type === "browser").id;
}

const BATCH = () => [typeText("Name", "Ada"), click("Save")];
const isKeyPress = ({ method }) => method === "press";

/** Starts a run on a form, and resolves once its typing is held back, with the run and what lets the typing go on. */
async function heldAtTyping(t) {
  const rig = await openPage(t, FORM);
  const typing = rig.host.intercept.hold(isKeyPress);
  const running = replyOf(rig.run([BATCH(), done()]), "the run");
  await typing.reached;
  return { ...rig, running, resume: typing.resume };
}

/** The run ends in an error reply or a failed result, and the session still answers and gives everything back. */
async function assertRunFailedAndSessionRecovers({ running, session, site, assertNothingHeld }) {
  const { result, error } = await running;
  if (error) assertErrorReply(error, "the run");
  else assert.equal(result.ok, false, JSON.stringify(result));
  const next = await replyOf(session.go(site.page("<title>next</title>")), "the next request");
  if (next.error) assertErrorReply(next.error, "the next request");
  else assert.equal(next.result.title, "next");
  await session.close();
  await assertNothingHeld();
}

/** The runtime has lost its SDK: it exits with 0, and the run has had no reply. */
async function assertOrderlyExit({ host, running }) {
  const { code, signal } = await host.runtime.exited;
  assert.deepEqual({ code, signal }, { code: 0, signal: null }, host.runtime.stderr);
  assert.match(String((await running).error?.message), /the runtime exited \(0\) without answering/);
}

test(
  "a run survives its browser, its renderer, its service or its SDK failing in mid-run",
  { concurrency: 2 },
  async (t) => {
    await Promise.all([
      t.test("Chrome is killed", async (t) => {
        const rig = await heldAtTyping(t);
        const browser = rig.page.context().browser();
        const disconnected = once(browser, "disconnected");
        process.kill(await browserPidOf(rig.page), "SIGKILL");
        await disconnected;
        rig.resume();
        await assertRunFailedAndSessionRecovers(rig);
      }),
      t.test("the renderer crashes", async (t) => {
        const rig = await heldAtTyping(t);
        const crashed = once(rig.page, "crash");
        rig.page.goto("chrome://crash").catch(() => {});
        await crashed;
        rig.resume();
        await assertRunFailedAndSessionRecovers(rig);
      }),
      t.test("the service drops its connection in mid-body", async (t) => {
        const { run, page, service, session, assertNothingHeld } = await openPage(t, FORM);
        // The dropped answer is asked for again, after a pause of up to eight seconds.
        const { result } = await replyOf(run([cutShort(BATCH()), BATCH(), done()]), "the run");
        assert.equal(result.ok, true);
        assert.equal(await page.title(), "saved");
        const [dropped, retried] = service.received("decide");
        assert.equal(retried.requestId, dropped.requestId);
        assert.equal(service.received("decide").length, 3);
        await session.close();
        await assertNothingHeld();
      }),
      t.test("the SDK closes the runtime's standard input", async (t) => {
        const rig = await heldAtTyping(t);
        rig.host.runtime.endInput();
        rig.resume();
        await assertOrderlyExit(rig);
      }),
      t.test("the SDK closes the runtime's standard output", async (t) => {
        const rig = await heldAtTyping(t);
        rig.host.runtime.closeOutput();
        rig.resume();
        await assertOrderlyExit(rig);
      }),
    ]);
  },
);
