// Pages that replace the built-ins which page scripts call: the agent sees, acts and reads there as anywhere else.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import {
  COMMONLY_REPLACED,
  REPLACED_BUILTINS,
  STRING_AND_REGEXP,
  click,
  done,
  openPage,
  replacingBuiltins,
  startRig,
  typeText,
} from "../../harness/testing/index.js";

const FIXTURE = `<h1>Tea shop</h1><p>Green tea from Uji</p>
  <input aria-label="Name" oninput="document.title = 'typed ' + this.value">
  <button id="buy.now" onclick="document.title += ', bought'">Buy</button>`;

// The page scripts' own tests try each lie; here each replacement throws, and all of them also lie at once.
const CASES = [
  ...COMMONLY_REPLACED.map((name) => [[name], "throws"]),
  ...STRING_AND_REGEXP.map((name) => [[name], "throws"]),
  [COMMONLY_REPLACED, "throws"],
  [STRING_AND_REGEXP, "throws"],
  [COMMONLY_REPLACED, "lies"],
  [Object.keys(REPLACED_BUILTINS), "throws"],
];

describe("a run and a semantic capture work on a page whose built-ins", { concurrency: 2 }, () => {
  for (const [names, how] of CASES) {
    const label =
      names.length === 1
        ? names[0]
        : names === COMMONLY_REPLACED
          ? "all of them"
          : names === STRING_AND_REGEXP
            ? "every string and regular-expression one"
            : "all of them and more";
    test(`${label} ${how}`, (t) => runAndRead(t, replacingBuiltins(names, how) + FIXTURE));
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

test("on a page that replaced built-ins before it was attached, what the page allows works, and the rest says why not", async (t) => {
  const { attach } = await startRig(t);
  // An old polyfill that works, and a lie that the container's own name gets around.
  const polyfill = `<script>Array.prototype.map = function (fn, self) {
    const out = new Array(this.length);
    for (let i = 0; i < this.length; i++) if (i in this) out[i] = fn.call(self, this[i], i, this);
    return out;
  };</script>`;
  const allowed = await attach(polyfill + replacingBuiltins(["Symbol.for"], "lies") + FIXTURE);
  assert.equal((await allowed.run([[typeText("Name", "Ada"), click("Buy")], done()])).ok, true);
  assert.equal(await allowed.page.title(), "typed Ada, bought");

  const throws = await attach(replacingBuiltins(["JSON.stringify"], "throws") + FIXTURE);
  await assert.rejects(throws.run([click("Buy"), done()]), {
    message: /the page replaced built-ins before the runtime could keep them \(JSON\.stringify\): replaced by the page/,
  });
});
