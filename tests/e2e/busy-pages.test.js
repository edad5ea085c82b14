// A page that makes Chrome write events faster than the runtime hands them on, while the large answers of its captures
// are read, ends neither the runtime nor its SDK's sessions, and the SDK's own requests are answered throughout.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, done, startRig } from "../../harness/testing/index.js";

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
  test(`${page}: the runtime stays up and answers its SDK throughout`, async (t) => {
    const rig = await startRig(t);
    const greeter = keepGreeting(rig.host);
    const { run, page: opened, session } = await rig.open(page);
    const result = await run([click(button), done()]);
    assert.ok(result.ok, JSON.stringify(result));
    assert.ok((await greeter.stop()) > 0);
    await opened.waitForFunction((expected) => document.title === expected, title);

    // The connection and the session are still there.
    assert.ok(await rig.host.hello());
    await session.close();
    await rig.assertNothingHeld();
  });
}
