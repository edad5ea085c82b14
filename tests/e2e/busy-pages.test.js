// A page that makes Chrome write events faster than the runtime hands them on, while the large answers of its captures
// are read, ends neither the runtime nor its SDK's sessions, and the SDK's own requests are answered throughout.

import assert from "node:assert/strict";
import { test } from "node:test";
import { RpcError, click, done, startRig } from "../../harness/testing/index.js";
import { recordedOutcomes } from "./actions.js";

/** What a failure must not read like: the end of the connection or a broken protocol. */
const BROKEN = /protocol violation|peer is closed/;

/** Asks "runtime/hello" again as soon as each is answered, until stopped; resolves with how many were answered. */
function keepGreeting(host) {
  let stopped = false;
  let answered = 0;
  const greeting = (async () => {
    while (!stopped) {
      await host.hello();
      answered++;
    }
    return answered;
  })();
  return {
    stop: () => {
      stopped = true;
      return greeting;
    },
  };
}

/**
 * Whether the operation worked. A failure must be the runtime's reply, with a code and a message: neither the end of
 * the connection nor a broken protocol.
 */
async function worked(operation) {
  try {
    await operation;
    return true;
  } catch (error) {
    assert.ok(error instanceof RpcError, `not a reply: ${error.stack}`);
    assert.match(error.code, /^[A-Z_]+$/);
    assert.doesNotMatch(error.message, BROKEN);
    return false;
  }
}

for (const [page, button, title] of [
  ["/many-frames.html", "Like the gallery", "Liked"],
  ["/event-flood.html", "Stop the ticker", "Stopped"],
]) {
  test(`${page}: the runtime stays up and answers its SDK throughout`, async (t) => {
    const rig = await startRig(t);
    const greeter = keepGreeting(rig.host);
    let opened;
    if (await worked((async () => (opened = await rig.open(page)))())) {
      const run = opened.run([click(button), done()]).then((result) => assert.ok(result.ok, JSON.stringify(result)));
      if (await worked(run)) {
        // The run ends with "done" whatever became of the click. On a page this busy the click may fail, with its
        // own reason; one reported done has pressed the button, whose handler names the page at once.
        const outcomes = recordedOutcomes(rig.service);
        assert.equal(outcomes.length, 1, JSON.stringify(outcomes));
        const [outcome] = outcomes;
        t.diagnostic(outcome);
        if (outcome.startsWith("ok: ")) {
          assert.equal(await opened.page.title(), title);
        } else {
          assert.match(outcome, new RegExp(`^failed: Click failed for "${button}": \\S`));
          assert.doesNotMatch(outcome, BROKEN);
        }
      }
    }
    assert.ok((await greeter.stop()) > 0);

    // The connection is still there, and so is the session.
    assert.ok(await rig.host.hello());
    await opened?.session.close();
    await rig.assertNothingHeld();
  });
}
