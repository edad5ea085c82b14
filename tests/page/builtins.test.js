import assert from "node:assert/strict";
import { test } from "node:test";
import { COMMONLY_REPLACED, REPLACED_BUILTINS, replacingBuiltins } from "../../harness/sites/replaced-builtins.js";
import { capture } from "./retrieval/support.js";
import { scanViewport } from "./scan.js";
import { CONTAINER_KEY, readAnswer, script, useBrowser } from "./support.js";

const browser = useBrowser();

const FIXTURE = `<main>
  <h1>Tea</h1><p>Green, <b>black</b> and white</p>
  <label>Name <input id="name" placeholder="Ada"></label>
  <select id="tins:2" aria-label="Tins"><option>1</option><option>2</option></select>
  <button id="buy" onclick="this.textContent = 'Bought'">Buy</button>
  <div role="button" tabindex="0" style="cursor: pointer">Gift wrap</div>
  <div style="overflow: auto; height: 60px"><p>Row 1</p><p>Row 2</p><p>Row 3</p><p>Row 4</p></div>
  <p id="card"></p>
  <script>card.attachShadow({ mode: "open" }).innerHTML = '<label for="mail">Mail</label> <input id="mail">';</script>
</main>`;

const byFirst = (rows) => rows.sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));

/** What the scripts that a capture runs answer, without the points at which elements were hit, which vary. */
async function answers(page) {
  const { elements, snapshot } = await scanViewport(page);
  const { units, title } = await capture(page);
  return {
    elements: byFirst(
      elements.map(({ tag, text, selector, path, semantic_hints }) => [path, tag, text, selector, semantic_hints]),
    ),
    nodes: byFirst(
      Object.entries(snapshot.nodes).map(([key, { tagName, attrs, childKeys }]) => [key, tagName, attrs, childKeys]),
    ),
    units: units.map(({ sourceText, domPath, textPath }) => [sourceText, domPath, textPath]),
    title,
  };
}

test("scripts answer as on any page when the page replaced built-ins after the bootstrap", async (t) => {
  const expected = await answers(await browser.open(t, FIXTURE));
  const everyOne = Object.keys(REPLACED_BUILTINS);
  const cases = [
    ...everyOne.flatMap((name) => ["throws", "lies"].map((how) => [[name], how])),
    ...[COMMONLY_REPLACED, everyOne].flatMap((names) => ["throws", "lies"].map((how) => [names, how])),
  ];
  for (const [names, how] of cases) {
    const page = await browser.open(t, replacingBuiltins(names, how) + FIXTURE);
    const label = names.length === 1 ? names[0] : names === everyOne ? "every one" : "the common ones";
    assert.deepEqual(await answers(page), expected, `${label} ${how}`);
    await page.context().close();
  }
});

test("an answer that the host keeps as a handle stays one where the page replaced the serializer's built-ins", async (t) => {
  const page = await browser.open(
    t,
    `${replacingBuiltins(COMMONLY_REPLACED, "throws")}
     <main style="position: fixed; inset: 0; overflow: auto"><p style="height: 3000px"></p></main>`,
  );
  const watched = await page.evaluateHandle(script("executor/js/scroll/watch_wheel_containers.js"), {
    point: { x: 640, y: 360 },
    direction: "down",
    containerSymbol: CONTAINER_KEY,
  });
  await page.$eval("main", (main) => (main.scrollTop = 680));
  const movement = readAnswer(await watched.evaluate(script("executor/js/scroll/wheel_container_movement.js")));
  assert.deepEqual(movement, { before: { left: 0, top: 0 }, after: { left: 0, top: 680 }, desc: "main" });
});
