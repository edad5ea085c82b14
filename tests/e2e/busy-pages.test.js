// A page that makes Chrome write events faster than the runtime hands them on, while the large answers of its captures
// are read, ends neither the runtime nor its SDK's sessions, and the SDK's own requests are answered throughout.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, startRig } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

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

for (const [page, button, title] of [
  ["/many-frames.html", "Like the gallery", "Liked"],
  ["/event-flood.html", "Stop the ticker", "Stopped"],
]) {
  test(`${page}: the run does what it was asked, and the runtime answers its SDK throughout`, async (t) => {
    const rig = await startRig(t);
    const greeter = keepGreeting(rig.host);
    Object.assign(rig, await rig.open(page));

    const outcomes = await act(rig, click(button));

    assertOutcomes(outcomes, [new RegExp(`^ok: Clicked "${button}"`)]);
    assert.equal(await rig.page.title(), title);
    assert.ok((await greeter.stop()) > 0);
    // The connection is still there, and so is the session.
    assert.ok(await rig.host.hello());
    await rig.session.close();
    await rig.assertNothingHeld();
  });
}
