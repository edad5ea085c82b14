// Shadow roots that the page's markup declares, which the parser attaches without `attachShadow`: those of the markup
// that the page is parsed from, nested ones, those that `setHTMLUnsafe` parses in later and those of a document that
// `Document.parseHTMLUnsafe` makes and the page takes nodes from. The closed ones are perceived, pressed and typed into
// as those that a script attaches are.

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  checkPerceivedRecords,
  click,
  done,
  executeCode,
  openPage,
  startRig,
  typeText,
} from "../../harness/testing/index.js";
import { act, assertOutcomes, recordedOutcomes } from "./actions.js";

/** A component whose declared root holds a button and a field, each of which writes on the body what it was given. */
const component = (mode, label, inner = "") =>
  `<x-card><template shadowrootmode="${mode}">` +
  `<button onclick="document.body.dataset.pressed = this.textContent">${label} action</button>` +
  `<input aria-label="${label} field" oninput="document.body.dataset.typed = this.ariaLabel + ': ' + this.value">` +
  `<slot></slot>${inner}</template><span>${label} name</span></x-card>`;

const DECLARED = `<body style="margin:0">
  <h1>Declared components</h1>
  ${component("closed", "Closed", component("closed", "Nested"))}
  ${component("open", "Open", component("closed", "Inner"))}
  <div id="later"></div>`;

const textsOf = (elements) => new Set(elements.map(({ text }) => text));

test("the controls of declared roots, open, closed and nested, are perceived and their records are true", async (t) => {
  const rig = await openPage(t, DECLARED);
  assert.equal((await rig.run([done()])).ok, true);
  const { elements } = rig.service.received("decide")[0].perception;

  const texts = textsOf(elements);
  for (const label of ["Closed", "Nested", "Open", "Inner"]) assert.ok(texts.has(`${label} action`), label);
  const fields = elements.filter(({ tag }) => tag === "input").map(({ attrs }) => attrs?.["aria-label"]);
  assert.deepEqual(fields.sort(), ["Closed field", "Inner field", "Nested field", "Open field"]);
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);
});

test("roots that markup parsed in after the page loaded are perceived at the next capture", async (t) => {
  const later = (name) => JSON.stringify(component("closed", name));
  for (const [how, parse] of [
    ["setHTMLUnsafe", `(markup) => document.getElementById("later").setHTMLUnsafe(markup)`],
    [
      "a document of parseHTMLUnsafe",
      `(markup) => document.getElementById("later").append(...Document.parseHTMLUnsafe(markup).body.childNodes)`,
    ],
  ]) {
    const code = `await page.evaluate(${parse}, ${later("Late")});`;
    const rig = await openPage(t, DECLARED);
    assert.equal((await rig.run([executeCode(code), done()])).ok, true, how);
    assert.deepEqual(
      recordedOutcomes(rig.service).map((outcome) => outcome.slice(0, 3)),
      ["ok:"],
      how,
    );
    const [before, after] = rig.service.received("decide").map(({ perception }) => perception.elements);
    assert.equal(textsOf(before).has("Late action"), false, how);
    assert.ok(textsOf(after).has("Late action"), how);
    assert.deepEqual(await checkPerceivedRecords(rig.page, after), [], how);
  }
});

/** A list that fills each row once it comes into view with a component whose closed root it declares. */
const FILLED_ON_SCROLL = `<body style="margin:0">
  <div id="rows" style="height:400px;overflow:auto"></div>
  <script>
    const rows = document.getElementById("rows");
    for (let index = 0; index < 60; index++) rows.appendChild(document.createElement("div")).style.height = "100px";
    const fill = () => {
      const first = Math.floor(rows.scrollTop / 100);
      for (const [index, row] of [...rows.children].entries()) {
        if (index < first || index > first + 4 || row.firstChild) continue;
        row.setHTMLUnsafe(\`<x-item><template shadowrootmode="closed"><button>Item \${index}</button></template></x-item>\`);
      }
    };
    rows.addEventListener("scroll", fill);
    fill();
  </script>`;

test("rows that a list declares as the scan scrolls it are perceived", async (t) => {
  const rig = await openPage(t, FILLED_ON_SCROLL);
  assert.equal((await rig.run([done()])).ok, true);
  const { elements } = rig.service.received("decide")[0].perception;

  const items = elements.filter(({ tag }) => tag === "button").map(({ text }) => text);
  assert.deepEqual(
    items.sort((a, b) => a.localeCompare(b, "en", { numeric: true })),
    Array.from({ length: 60 }, (_, index) => `Item ${index}`),
  );
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);
});

test("a button and a field in a declared closed root are pressed and typed into", async (t) => {
  const rig = await openPage(t, DECLARED);
  const outcomes = await act(rig, click({ text: "Nested action" }), typeText({ "aria-label": "Inner field" }, "hello"));
  assertOutcomes(outcomes, [/^ok: /, /^ok: /]);
  assert.deepEqual(await rig.page.evaluate(() => ({ ...document.body.dataset })), {
    pressed: "Nested action",
    typed: "Inner field: hello",
  });
});

test("the controls of declared closed roots in frames of each kind are perceived, their records are true, and they are pressed and typed into", async (t) => {
  const { site, open, service } = await startRig(t);
  const framed = (label) => site.page(`<body style="margin:0">${component("closed", label)}</body>`);
  const frameOf = (url) => `<iframe src="${url}" width="320" height="90" style="display:block"></iframe>`;
  // Of the same origin, of another origin in the page's process, and of another site in a process of its own, each
  // with controls of their own, which read like no other.
  const kinds = [
    ["Same", (url) => url],
    ["Other origin", (url) => site.crossOriginUrl(url)],
    ["Other site", (url) => site.crossSiteUrl(url)],
  ];
  const session = await open(
    `<h1>Framed components</h1>${kinds.map(([label, urlOf]) => frameOf(urlOf(framed(label)))).join("")}`,
  );
  assert.equal((await session.run([done()])).ok, true);
  const { elements } = service.received("decide")[0].perception;

  const texts = textsOf(elements.filter(({ path }) => path.includes(">>F>>")));
  for (const [label] of kinds) assert.ok(texts.has(`${label} action`), label);
  assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);

  // No locator reaches into a closed root: each frame's controls are reached through their hosts in that frame.
  const presses = kinds.flatMap(([label]) => [
    click({ text: `${label} action` }),
    typeText({ "aria-label": `${label} field` }, "hello"),
  ]);
  assert.equal((await session.run([presses, done()])).ok, true);
  assertOutcomes(recordedOutcomes(service), Array(presses.length).fill(/^ok: /));
  const read = await Promise.all(
    session.page.frames().map((frame) => frame.evaluate(() => ({ ...document.body.dataset }))),
  );
  for (const [label] of kinds) {
    assert.ok(
      read.some(({ pressed, typed }) => pressed === `${label} action` && typed === `${label} field: hello`),
      label,
    );
  }
});

test("retrieval reads what the declared roots show, closed ones too", async (t) => {
  const { open, service } = await startRig(t);
  const { session } = await open(DECLARED);
  await session.extract("Every action on the page");

  const { frames } = service.received("retrieve")[0].retrievalExchange.capture;
  const read = frames.flatMap(({ capture }) => capture.units.map(({ sourceText }) => sourceText)).join("\n");
  for (const label of ["Closed", "Nested", "Open", "Inner"]) assert.match(read, new RegExp(`${label} action`), label);
});
