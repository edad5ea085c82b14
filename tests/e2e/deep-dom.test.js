// Pages whose elements nest hundreds of levels deep, more than Chrome can describe in one answer.

import assert from "node:assert/strict";
import { test } from "node:test";
import { checkPerceivedRecords, click, done, openPage } from "../../harness/testing/index.js";

const BUTTON = `<button onclick="document.title = 'pressed'">Go</button>`;

// Chrome gives an element's matched styles with those of every ancestor. Under 300 levels that answer is read well
// within the time a target's description has; under 1,000 it is some 6 MB, and on a busy machine it can take longer.
const PAGES = [
  ["300 levels written in the markup", `${"<div>".repeat(300)}${BUTTON}${"</div>".repeat(300)}`, true],
  [
    "1,000 levels built by script",
    `<div id="root"></div>
     <script>
       let parent = root;
       for (let level = 0; level < 1000; level += 1) parent = parent.appendChild(document.createElement("div"));
       parent.innerHTML = ${JSON.stringify(BUTTON)};
     </script>`,
    false,
  ],
];

// Shadow CDP requests that were sent and given up before their answer came.
function unansweredRequests(events) {
  const requests = events.filter(({ message }) => message?.startsWith("shadow CDP request"));
  const started = requests.filter(({ message }) => message === "shadow CDP request started").length;
  return started - (requests.length - started);
}

for (const [name, html, isTargetReadInTime] of PAGES) {
  test(`a page with ${name} is captured, clicked and read`, async (t) => {
    const { run, page, service, session, host, logs, assertNothingHeld } = await openPage(t, html, {
      env: { GALVERTINE_LOG_LEVEL: "debug" },
    });

    const result = await run([click("Go"), done()]);

    assert.equal(result.ok, true, JSON.stringify(result));
    assert.equal(await page.title(), "pressed");
    const [first, second] = service.received("decide");
    assert.ok(first.perception.elements.some(({ text }) => /Go/.test(text ?? "")));
    assert.deepEqual(await checkPerceivedRecords(page, first.perception.elements), []);
    const extracted = await session.extract("The button's label");
    assert.equal(extracted.ok, true, JSON.stringify(extracted));
    await session.close();
    await assertNothingHeld();
    await host.stop();

    const events = (await logs()).map(({ fields }) => fields);
    const assessed = events.find(
      ({ message, action_ref }) => message === "ActionObservationV2 sealed action" && action_ref === 0,
    );
    const observation = second.perception.actionObservation;
    if (isTargetReadInTime || assessed?.emit_window) {
      // Chrome cannot describe such a tree whole: the click is still observed, and said to be seen only in part.
      assert.ok(observation, JSON.stringify(assessed));
      assert.deepEqual(
        [observation.actions.map(({ kind, status }) => [kind, status]), observation.completeness.complete],
        [[["click", "executed"]], false],
      );
    } else {
      // A target whose description ran out of time stands as one that could not be read: the click was not seen to
      // arrive, and a click seen to do nothing is not reported.
      assert.deepEqual(
        [assessed?.kind, assessed?.skipped, assessed?.delivered_click_observed, observation],
        ["click", false, false, undefined],
      );
      assert.ok(unansweredRequests(events) > 0, "the click went unseen though every read of it was answered");
    }
  });
}
