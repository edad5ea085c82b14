// What the decision service is shown of a page that is hard to capture: widgets whose content covers them, a page that
// keeps replacing itself, and a capture that its deadline overtakes.

import assert from "node:assert/strict";
import { test } from "node:test";
import { RpcError, checkPerceivedRecords, done, openPage, scrollViewport } from "../../harness/testing/index.js";

const PERCEPTIONS = 30;

const isCollectorRun = ({ method, params }) => method === "evaluate" && Boolean(params.args[1]?.positions);

/** Holds the next collector run until `lateMs` after the deadline that the runtime gave it, as a slow page would. */
function delayCollectorPastDeadline(host, lateMs) {
  const late = async ({ params }, proceed) => {
    await new Promise((resolve) => setTimeout(resolve, params.args[1].deadlineMs - Date.now() + lateMs));
    return proceed();
  };
  host.intercept.add(isCollectorRun, late, { times: 1 });
}
const elementCounts = (service) => service.received("decide").map(({ perception }) => perception.elements.length);

/** Lets the restless page hold still, and resolves once the document in it does. */
async function holdStill(page) {
  await page.context().addCookies([{ name: "holdStill", value: "1", url: page.url() }]);
  await page.waitForFunction(() => "still" in document.documentElement.dataset);
}

test("a slider's handle is in every perception, with its value", async (t) => {
  const { run, service, page } = await openPage(t, "/slider.html");
  for (let perception = 0; perception < PERCEPTIONS; perception++) assert.equal((await run([done()])).ok, true);

  const perceptions = service.received("decide").map(({ perception }) => perception);
  assert.equal(perceptions.length, PERCEPTIONS);
  const missing = perceptions.filter(({ elements }) => !elements.some(({ attrs }) => attrs?.role === "slider"));
  assert.equal(missing.length, 0, `the handle is missing from ${missing.length} of ${PERCEPTIONS} perceptions`);
  const handle = perceptions[0].elements.find(({ attrs }) => attrs?.role === "slider");
  assert.equal(handle.attrs["aria-valuenow"], "42");
  assert.equal(handle.semantic_hints.label, "Volume");
  assert.deepEqual(await checkPerceivedRecords(page, perceptions[0].elements), []);
});

test("a page that reloads itself every 300 ms is never sent as an empty page", async (t) => {
  const run = async (rig, steps, timeout) => {
    const startedAt = Date.now();
    const result = await rig.run(steps, { timeout, maxIterations: 10 }).catch((error) => ({ error }));
    const elapsed = Date.now() - startedAt;
    t.diagnostic(`${rig.page.url()} after ${elapsed} ms: ${result.error?.message ?? result.reason ?? "done"}`);
    assert.ok(elapsed < timeout + 5_000, `the run took ${elapsed} ms`);
    const counts = elementCounts(rig.service);
    assert.ok(
      counts.every((count) => count > 0),
      `elements in each decision request: ${counts}`,
    );
    const discards = (await rig.logs()).filter(({ fields }) => /^document realm changed/.test(fields.message));
    return { result, counts, discards: discards.map(({ fields }) => fields.discard_count) };
  };
  const open = () => openPage(t, "/restless.html", { env: { GALVERTINE_LOG_LEVEL: "debug" } });

  // A page that never holds still: every capture is thrown away, and the run fails, truthfully.
  const restless = await run(
    await open(),
    Array.from({ length: 10 }, () => scrollViewport("down")),
    20_000,
  );
  assert.ok(restless.result.error || restless.result.ok === false);

  // One that holds still from the second capture on. The first is made while the page reloads, and a reload comes
  // between its two identity reads, sooner or later as the machine is busy; the second waits in its title read until
  // the page holds still, and sees the page. The first capture's settle wait is bounded well inside its 20 s window,
  // so the second one has time of its own however busy the machine is.
  const rig = await open();
  let titleReads = 0;
  rig.host.intercept.add(
    ({ method }) => method === "title",
    async (_request, proceed) => {
      if (++titleReads === 2) await holdStill(rig.page);
      return proceed();
    },
  );
  const settling = await run(rig, [done()], 30_000);
  assert.deepEqual(settling.discards, [1]);
  assert.equal(settling.result.ok, true);
  assert.equal(settling.counts.length, 1);
});

// The wait for the page's body lasts as long as the capture has left, and runs out with it, as on a machine so busy that
// the capture before took nearly all of its time: the capture saw nothing of the page in time and is made again.
test("a capture whose wait for the page's body runs out with its time is made again", async (t) => {
  const { run, service, host } = await openPage(t, "<p>Departures</p><button>Train 1</button>");
  const isBodyWait = ({ method, params }) => method === "waitForSelector" && params.args[0] === "body";
  const timesOut = async ({ params }) => {
    const { timeout } = params.args[1];
    await new Promise((resolve) => setTimeout(resolve, timeout + 100));
    throw new RpcError("BRIDGE_CALL_FAILED", `page.waitForSelector: Timeout ${timeout}ms exceeded.`);
  };
  host.intercept.add(isBodyWait, timesOut, { times: 1 });

  assert.equal((await run([done()], { timeout: 12_000 })).ok, true);
  assert.deepEqual(elementCounts(service), [2]);
});

test("a capture that its deadline overtakes before it sees the page is made again", async (t) => {
  const { run, service, host } = await openPage(t, "<p>Departures</p><button>Train 1</button>");
  // The collector starts only after its deadline, as behind a page script that reads a huge text.
  delayCollectorPastDeadline(host, 100);

  // This case shows the fault: the capture that saw nothing was sent as an empty page, and is made again now.
  assert.equal((await run([done()], { timeout: 12_000 })).ok, true);
  assert.deepEqual(elementCounts(service), [2]);

  // Without the time for a second capture, the run times out and sends nothing: the retry keeps within the operation's
  // time.
  delayCollectorPastDeadline(host, 1600);
  const result = await run([done()], { timeout: 2500 });
  assert.deepEqual([result.ok, result.reason], [false, "Timeout reached"]);
  assert.deepEqual(elementCounts(service), [2]);
});
