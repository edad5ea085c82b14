// The decide/act loop when something gets in its way: a cancel, a frozen page, a lost document, another request.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, done, held, httpAnswer, openPage, startRig, typeText } from "../../harness/testing/index.js";

const FORM = `<input aria-label="Name"><button onclick="document.title = 'saved'">Save</button>`;

/** The last script of a scan, which needs the collector that an earlier script has put into the document. */
const isScanStep = ({ method, params }) => method === "evaluate" && params.args[1]?.op === "finalize-part";

test("a frozen page ends the run at its time-out", async (t) => {
  const { run, page, service } = await openPage(t, FORM);
  const frozen = page.waitForEvent("console");
  await page.evaluate("setTimeout(() => { console.log('freezing'); for (;;); })");
  await frozen;

  const started = performance.now();
  const { ok, reason } = await run([], { timeout: 5000 });

  assert.deepEqual([ok, reason], [false, "Timeout reached"]);
  // Neither the capture nor the last read of the address may wait on the page for longer.
  assert.ok(performance.now() - started < 10_000, "the run outlived its time-out by more than five seconds");
  assert.equal(service.received("finalize")[0].perception.url, "");
});

test("a cancel while observing, deciding, acting or finalizing stops all work and frees the session", async (t) => {
  const { run, page, host, service, assertHeld } = await openPage(t, FORM);
  const heldBefore = host.held();

  // Once the hello is answered, the runtime has read the cancel.
  async function cancelAt(gate, decisions, meanwhile = () => host.hello()) {
    const cancellation = new AbortController();
    const result = run(decisions, { signal: cancellation.signal });
    await gate.reached;
    cancellation.abort();
    await assert.rejects(result, { name: "AbortError" });
    await meanwhile();
    gate.resume();
  }
  // The session comes after the cancel, and must still be given back.
  await cancelAt(host.intercept.hold("newCDPSession"), []);
  const deciding = held(click("Save"));
  await cancelAt(deciding, [deciding]);
  const secondKey = host.intercept.hold(({ method, params }) => method === "press" && params.args[0] === "b");
  await cancelAt(secondKey, [[typeText("Name", "abcdef"), click("Save")]]);
  // The next run has the session while the service still holds the last exchange of the cancelled one.
  const finalizing = held(httpAnswer(200, { status: "ok" }));
  service.script("finalize", finalizing);
  await cancelAt(finalizing, [done()], async () => assert.equal((await run([done()])).ok, true));

  assert.equal(host.runtime.unansweredIds.length, 4);
  assert.equal(service.received("finalize").length, 2);
  assert.match(await page.inputValue("input"), /^ab?$/); // The second key was already on its way.
  assert.equal(await page.title(), "");
  await assertHeld(heldBefore);
});

test("a run goes on when the page navigates in mid-scan, and when its tab gives way to another", async (t) => {
  const { run, page, session, host, service, site } = await openPage(t, FORM);
  const [second, third] = ["second", "third"].map((title) => site.page(`<title>${title}</title>${FORM}`));
  host.intercept.add(isScanStep, (_request, proceed) => page.goto(second).then(proceed), { times: 1 });

  const replaceTab = async () => {
    await (await page.context().newPage()).goto(third);
    await page.close();
    return [];
  };
  const result = await run([replaceTab, click("Save"), done()]);

  assert.equal(result.ok, true);
  assert.deepEqual(
    service.received("decide").map(({ perception }) => [perception.title, perception.url]),
    [
      ["second", second],
      ["third", third],
      ["saved", third],
    ],
  );
  assert.equal(session.page.url(), third);
});

test("a tab that crashes in mid-scan gives way to another, and without one fails the run", async (t) => {
  const { run, session, page, host, service, site } = await openPage(t, FORM);
  await (await page.context().newPage()).goto(site.page(`<title>spare</title>${FORM}`));
  const crashFirst = async (_request, proceed) => {
    const crashed = session.page.waitForEvent("crash");
    session.page.goto("chrome://crash").catch(() => {});
    await crashed;
    return proceed();
  };
  host.intercept.add(isScanStep, crashFirst, { times: 1 });

  assert.equal((await run([done()])).ok, true);
  assert.equal(service.received("decide")[0].perception.title, "spare");

  host.intercept.add(isScanStep, crashFirst, { times: 1 });
  await assert.rejects(run([]), { code: "AGENT_ERROR", message: /BRIDGE_PAGE_CRASHED/ });
});

test("sessions run side by side, attached ones too, and one session's requests in turn", async (t) => {
  const { open, attach, service } = await startRig(t);
  const [managed, attached] = await Promise.all([open(FORM), attach(FORM)]);
  const waiting = held(done());
  service.always("decide", ({ perception: { task, state } }) => {
    if (task === "first") return waiting;
    return task === "beside" && state.iteration === 1 ? click("Save") : done();
  });
  const tasks = () => service.received("decide").map(({ perception }) => perception.task);

  const queued = Promise.all([managed.session.run("first"), managed.session.run("second")]);
  await waiting.reached;
  assert.equal((await attached.session.run("beside")).ok, true);
  assert.equal(await attached.page.title(), "saved");
  assert.deepEqual(tasks(), ["first", "beside", "beside"]);

  waiting.resume();
  assert.deepEqual(
    (await queued).map(({ ok }) => ok),
    [true, true],
  );
  assert.equal(tasks().at(-1), "second");
});
