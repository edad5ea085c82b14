// Chrome's one trace per browser: the pre-roll, and the capture windows that GALVERTINE_BROWSER_WIDE_TRACE adds.

import assert from "node:assert/strict";
import { once } from "node:events";
import { test } from "node:test";
import { click, done, startRig } from "../../harness/testing/index.js";

const PRE_ROLL_MS = 10_000;
const BROWSER_WIDE = { env: { GALVERTINE_BROWSER_WIDE_TRACE: "" } };
const BUTTON = `<button onclick="setTimeout(() => (document.title = 'saved'), 50)">Save</button>`;

const isTracing = ({ cdpMethod }) => cdpMethod?.startsWith("Tracing.");

/** Follows the Tracing commands, and Chrome's reports that a trace is complete, as the runtime is told them. */
class TraceLog {
  /** `{ step, at }`, where a step is "start", "end" or "complete". */
  entries = [];
  #host;
  #completionHeld;

  constructor(host) {
    this.#host = host;
    host.intercept.add(isTracing, ({ cdpMethod }, proceed) => {
      this.#add(cdpMethod.slice("Tracing.".length));
      return proceed();
    });
    const notify = host.runtime.notify.bind(host.runtime);
    host.runtime.notify = (method, params, attachment) => {
      if (params.event !== "Tracing.tracingComplete") return notify(method, params, attachment);
      const held = this.#completionHeld ?? Promise.resolve();
      this.#completionHeld = undefined;
      held.then(() => {
        this.#add("complete");
        notify(method, params, attachment);
      });
    };
  }

  /** Keeps Chrome's next report that a trace is complete from the runtime until `release()`. */
  holdCompletion() {
    let release;
    this.#completionHeld = new Promise((resolve) => (release = resolve));
    return { release };
  }

  get steps() {
    return this.entries.map(({ step }) => step).join(" ");
  }

  /** Waits until a trace that was started later than `after` has run for a pre-roll's whole time and is ended. */
  async expiry(after = 0) {
    const isExpiry = ({ step, at }, index) => {
      const previous = this.entries[index - 1];
      return step === "end" && previous.step === "start" && previous.at > after && at - previous.at >= PRE_ROLL_MS;
    };
    const signal = AbortSignal.timeout(6 * PRE_ROLL_MS);
    while (!this.entries.some(isExpiry)) {
      await once(this.#host, "served", { signal }).catch(() => assert.fail(`no pre-roll expired: ${this.steps}`));
    }
  }

  #add(step) {
    this.entries.push({ step, at: performance.now() });
  }
}

test("by default there is one pre-roll, which expires, and operations do not trace", async (t) => {
  const { host, open } = await startRig(t);
  const trace = new TraceLog(host);
  const { run, page, session } = await open(BUTTON);

  await run([click("Save"), done()]);
  await trace.expiry();
  await run([click("Save"), done()]);
  assert.equal(await page.title(), "saved");
  await session.close();

  assert.match(trace.steps, /^start end( complete)?$/);
});

test("the pre-roll's timer does not keep the process alive", async (t) => {
  const { host, open } = await startRig(t);
  const trace = new TraceLog(host);
  await open("about:blank");
  assert.match(trace.steps, /^start/);

  const endOfInput = performance.now();
  host.runtime.endInput();
  await host.runtime.exited;
  assert.ok(performance.now() - endOfInput < PRE_ROLL_MS / 2);
});

test("two sessions in one browser never trace at once, and a new pre-roll follows their operations", async (t) => {
  const { host, open, service } = await startRig(t, BROWSER_WIDE);
  const trace = new TraceLog(host);
  const sessions = [await open(BUTTON), await open(BUTTON)];
  assert.equal(sessions[0].page.context().browser(), sessions[1].page.context().browser());
  const beforeOperations = trace.entries.length;
  service.always("decide", ({ perception }) => (perception.title === "saved" ? done() : click("Save")));

  const operationsBegan = performance.now();
  const results = await Promise.all(sessions.map(({ session }) => session.run("Save")));
  assert.deepEqual(
    results.map(({ ok }) => ok),
    [true, true],
  );
  assert.ok(trace.entries.length > beforeOperations, "the operations did not trace");
  // The pre-roll that follows the last action may expire before the operations end, on a busy machine.
  await trace.expiry(operationsBegan);

  // Each trace is ended once.
  assert.match(trace.steps, /^(start end complete )+start end( complete)?$/);
});

test("when Chrome cannot trace, the action is not dispatched", async (t) => {
  const { host, open, service } = await startRig(t, BROWSER_WIDE);
  host.intercept.fail(isTracing, { times: Infinity });
  const { run, page } = await open(`${BUTTON}<script>onmousedown = () => (window.pressed = true)</script>`);

  await run([click("Save"), done()]);

  const [{ success, result }] = service.received("decide")[1].perception.state.recorded;
  assert.equal(success, false);
  assert.equal(
    result,
    "The page trace could not be acquired before the operation deadline; the action was not dispatched. " +
      "Inspect fresh page state before retrying.",
  );
  assert.equal(await page.evaluate("window.pressed"), undefined);
});

// Chrome takes a second "Tracing.end" while it is still sending a trace's data, and the messages that follow are empty
// or cut mid-event: the SDK's reader of Chrome's pipe throws on them.
test("a trace whose end Chrome took is not ended again while its completion is awaited", async (t) => {
  const { host, open, service } = await startRig(t, BROWSER_WIDE);
  const trace = new TraceLog(host);
  const { run, page } = await open(BUTTON);
  trace.holdCompletion();

  const result = await run([click("Save"), done()]);

  assert.equal(result.ok, true, JSON.stringify(result));
  const [{ success, result: outcome }] = service.received("decide")[1].perception.state.recorded;
  assert.equal(success, false);
  assert.match(outcome, /^The page trace could not be acquired before the operation deadline/);
  assert.equal(await page.title(), "");
  assert.equal(trace.steps, "start end");
});
