// What an SDK may count on after a cancel: once the session's close is answered, the cancelled request holds nothing,
// whatever it was doing, provided that the SDK had answered every bridge request before it sent the close.

import assert from "node:assert/strict";
import { on } from "node:events";
import { describe, test } from "node:test";
import { click, held, openPage, typeText } from "../../harness/testing/index.js";

const FORM = `<input aria-label="Name"><button onclick="document.title = 'saved'">Save</button>`;
const NOTHING_HELD = { references: {}, subscriptions: [], cdpSessions: 0, browsers: 0 };

/** Each holds one step of a run back: `[gate, decisions, sdkRequest]`, the last when the SDK holds the step. */
const CASES = {
  "a bridge request that the SDK has not answered yet": (host) => [host.intercept.hold("newCDPSession"), [], true],
  "a decision of the service": () => {
    const deciding = held(click("Save"));
    return [deciding, [deciding], false];
  },
  "a key press of a batch": (host) => [
    host.intercept.hold(({ method, params }) => method === "press" && params.args[0] === "b"),
    [[typeText("Name", "abcdef"), click("Save")]],
    true,
  ],
};

/** Resolves once the SDK has written its answer to the bridge request that `reached` resolves with. */
async function answerWritten(host, reached) {
  const { params } = await reached;
  for await (const [answered] of on(host.runtime, "answered")) if (answered.params === params) return;
}

describe("after a cancel, the reply to session/close comes after every release", { concurrency: 2 }, () => {
  for (const [label, gateOf] of Object.entries(CASES)) {
    test(`cancelled while waiting for ${label}`, async (t) => {
      const { run, host, session } = await openPage(t, FORM);
      const [gate, decisions, sdkRequest] = gateOf(host);
      const cancellation = new AbortController();
      const running = run(decisions, { signal: cancellation.signal });
      await gate.reached;
      cancellation.abort();
      await assert.rejects(running, { name: "AbortError" });

      const written = sdkRequest ? answerWritten(host, gate.reached) : Promise.resolve();
      gate.resume();
      await written;
      await session.close();
      assert.deepEqual(host.held(), NOTHING_HELD);
    });
  }
});
