// Pages that replace the built-ins which page scripts call: the agent sees, acts and reads there as anywhere else.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { COMMONLY_REPLACED, click, done, openPage, replacingBuiltins, typeText } from "../../harness/testing/index.js";

const FIXTURE = `<h1>Tea shop</h1><p>Green tea from Uji</p>
  <input aria-label="Name" oninput="document.title = 'typed ' + this.value">
  <button id="buy.now" onclick="document.title += ', bought'">Buy</button>`;

// The page scripts' own tests try each lie; here each replacement throws, and all of them also lie at once.
const CASES = [
  ...COMMONLY_REPLACED.map((name) => [[name], "throws"]),
  [COMMONLY_REPLACED, "throws"],
  [COMMONLY_REPLACED, "lies"],
];

describe("a run and a semantic capture work on a page whose built-ins", { concurrency: 2 }, () => {
  for (const [names, how] of CASES) {
    test(`${names.length === 1 ? names[0] : "all of them"} ${how}`, (t) =>
      runAndRead(t, replacingBuiltins(names, how) + FIXTURE));
  }
});

async function runAndRead(t, html) {
  const { service, session, page, run } = await openPage(t, html);
  const result = await run([[typeText("Name", "Ada"), click("Buy")], done()]);

  assert.equal(result.ok, true);
  assert.equal(await page.title(), "typed Ada, bought");
  const [first] = service.received("decide");
  const texts = first.perception.elements.map(({ text }) => text);
  assert.ok(texts.includes("Buy") && texts.includes("Green tea from Uji"), texts.join(" | "));

  const reply = await session.retrieve("Where the tea is from");
  assert.equal(reply.status, "success");
  const [{ retrievalExchange }] = service.received("retrieve");
  const read = retrievalExchange.capture.frames[0].capture.units.map(({ sourceText }) => sourceText);
  assert.ok(read.includes("Green tea from Uji"), read.join(" | "));
  await session.close();
}
