// Pages whose elements nest hundreds of levels deep, more than Chrome can describe in one answer.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, done, openPage } from "../../harness/testing/index.js";

const BUTTON = `<button onclick="document.title = 'pressed'">Go</button>`;

const PAGES = [
  ["300 levels written in the markup", `${"<div>".repeat(300)}${BUTTON}${"</div>".repeat(300)}`],
  [
    "1,000 levels built by script",
    `<div id="root"></div>
     <script>
       let parent = root;
       for (let level = 0; level < 1000; level += 1) parent = parent.appendChild(document.createElement("div"));
       parent.innerHTML = ${JSON.stringify(BUTTON)};
     </script>`,
  ],
];

for (const [name, html] of PAGES) {
  test(`a page with ${name} is captured, clicked and read`, async (t) => {
    const { run, page, service, session, assertNothingHeld } = await openPage(t, html);

    const result = await run([click("Go"), done()]);

    assert.equal(result.ok, true, JSON.stringify(result));
    assert.equal(await page.title(), "pressed");
    const [first, second] = service.received("decide");
    assert.ok(first.perception.elements.some(({ text }) => /Go/.test(text ?? "")));
    // Chrome cannot describe such a tree whole: the click is still observed, and said to be seen only in part.
    const { actions, completeness } = second.perception.actionObservation;
    assert.deepEqual(
      [actions.map(({ kind, status }) => [kind, status]), completeness.complete],
      [[["click", "executed"]], false],
    );
    const extracted = await session.extract("The button's label");
    assert.equal(extracted.ok, true, JSON.stringify(extracted));
    await session.close();
    await assertNothingHeld();
  });
}
