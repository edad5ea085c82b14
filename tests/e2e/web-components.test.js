// Web components whose scroller and table live in their shadow root, and whose texts are light-DOM children assigned to
// its slots: scrolling them moves their content, and retrieval reads their cells under their column headers.

import assert from "node:assert/strict";
import { test } from "node:test";
import { checkPerceivedRecords, done, openPage, scrollViewport, startRig } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

const ROWS = 1000;
const nameOf = (index) => `Person ${String(index).padStart(4, "0")}`;
const emailOf = (index) => `person${index}@example.com`;

/** A grid of ROWS people, 500 px high with rows of 25 px, below a heading and beside a section that cannot scroll. */
const gridPage = (mode) => `<body style="margin:0">
  <h1>People</h1>
  <section id="intro" aria-label="Intro" style="height:60px">Everyone, in the order they joined.</section>
  <slotted-grid id="grid" columns="Name,Email" mode="${mode}"></slotted-grid>
  <script src="/slotted-grid.js"></script>
  <script>
    const people = Array.from({ length: ${ROWS} }, (_, index) => [
      "Person " + String(index).padStart(4, "0"),
      "person" + index + "@example.com",
    ]);
    document.getElementById("grid").setRows(people);
  </script>`;

/** The name in the grid's first row on screen: the first that it has assigned to a slot of its cells. */
const firstShownName = (page) =>
  page.evaluate(
    () => [...document.getElementById("grid").children].find(({ slot }) => slot === "cell-0-0").textContent,
  );

const VIEWPORT = { session: { browser: { viewport: { width: 1280, height: 800 } } } };

test("each record of a grid's perception is true, in an open shadow root and in a closed one", async (t) => {
  for (const mode of ["open", "closed"]) {
    const { run, service, page } = await openPage(t, gridPage(mode), VIEWPORT);
    assert.equal((await run([done()])).ok, true);
    const { elements } = service.received("decide")[0].perception;
    assert.deepEqual(await checkPerceivedRecords(page, elements), [], mode);
  }
});

for (const mode of ["open", "closed"]) {
  test(`a grid in a ${mode} shadow root scrolls through its inner scroller, to its true end`, async (t) => {
    const rig = await openPage(t, gridPage(mode), VIEWPORT);
    const grid = { container: "#grid" };

    const outcomes = await act(
      rig,
      scrollViewport("down", "page", grid),
      scrollViewport("down", "end", grid),
      scrollViewport("down", "page", grid),
      scrollViewport("up", "small", grid),
      scrollViewport("down", "end"),
      scrollViewport("down", "page", { container: "#intro" }),
    );

    const label = String.raw`container "Name\s?Email\s?Person \d{4}`;
    const inside = String.raw`through the element that scrolls inside it, <div\.scroller>,`;
    assertOutcomes(outcomes, [
      new RegExp(`^ok: Scrolled ${label}.*" down ${inside} from \\(0,0\\) to \\(0,425\\)$`),
      new RegExp(`^ok: Scrolled ${label}.*" down ${inside} from \\(0,425\\) to \\(0,24525\\)$`),
      new RegExp(`^ok: Already at down boundary of ${label}.*"$`),
      new RegExp(`^ok: Scrolled ${label}.*" up ${inside} from \\(0,24525\\) to \\(0,24400\\)$`),
      "ok: Page viewport is at the down boundary — scrolled the inner scrollable container <div.scroller> down " +
        "instead, from (0,24400) to (0,24525). This page's content scrolls inside that container.",
      `failed: Container "Intro" cannot scroll down: neither it nor anything in it scrolls that way`,
    ]);
    assert.equal(await firstShownName(rig.page), nameOf(ROWS - 21));
  });
}

test("a host that hides its overflow scrolls through the scroller in its shadow root, however little it fills", async (t) => {
  const scroller = (height) =>
    `<div class="rows" style="height:${height}px;overflow:auto"><p style="margin:0;height:5000px"></p></div>`;
  const rig = await openPage(
    t,
    `<body style="margin:0"><x-card id="rounded"></x-card><x-card id="toolbar"></x-card>
     <script>
       for (const [id, content] of [
         ["rounded", ${JSON.stringify(scroller(404))}],
         ["toolbar", '<div style="height:300px">Tools</div>' + ${JSON.stringify(scroller(200))}],
       ]) {
         const host = document.getElementById(id);
         host.style.cssText = "display:block;height:400px;overflow:hidden;border-radius:8px";
         host.attachShadow({ mode: "closed" }).innerHTML = content;
       }
     </script>`,
    VIEWPORT,
  );

  const outcomes = await act(
    rig,
    scrollViewport("down", "page", { container: "#rounded" }),
    scrollViewport("down", "page", { container: "#toolbar" }),
    scrollViewport("down", "end", { container: "#toolbar" }),
    scrollViewport("down", "page", { container: "#toolbar" }),
  );

  // The toolbar's host overflows by what its script can scroll away; then its list scrolls, to the list's end.
  const inside = "through the element that scrolls inside it, <div.rows>,";
  assertOutcomes(outcomes, [
    `ok: Scrolled container "x-card" down ${inside} from (0,0) to (0,343)`,
    `ok: Scrolled container "Tools" down from (0,0) to (0,100)`,
    `ok: Scrolled container "Tools" down ${inside} from (0,0) to (0,4800)`,
    `ok: Already at down boundary of container "Tools"`,
  ]);
});

test("a container scroll whose check the page does not answer in time fails, and scrolls nothing", async (t) => {
  const rig = await openPage(
    t,
    `<div id="list" aria-label="List" style="height:200px;overflow:auto"><p style="height:2000px">Rows</p></div>`,
    VIEWPORT,
  );
  // The script that scrolls the container, on its locator; the check of the target before it is left alone.
  const onContainer = ({ method, params }) =>
    method === "evaluate" && params.target?.kind === "Locator" && params.args?.[1]?.toEnd !== undefined;
  rig.host.intercept.fail(onContainer, { message: "locator.evaluate: Timeout 2000ms exceeded." });

  const outcomes = await act(
    rig,
    scrollViewport("down", "page", { container: "#list" }),
    scrollViewport("down", "page", { container: "#list" }),
  );

  assertOutcomes(outcomes, [
    /^failed: .*Timeout 2000ms exceeded/,
    'ok: Scrolled container "List" down from (0,0) to (0,170)',
  ]);
  assert.equal(await rig.page.evaluate(() => document.getElementById("list").scrollTop), 170);
});

test("a grid's rows, mounted a window at a time, are retrieved under their column headers", async (t) => {
  const { open, service } = await startRig(t);
  const { session, page } = await open(gridPage("closed"));

  await session.extract("Every person's email");

  const [{ capture }] = service.received("retrieve")[0].retrievalExchange.capture.frames;
  // The header row, and then the body's, each a name and an email under those headers.
  const rows = new Map();
  for (const unit of capture.units.filter(({ tableContext }) => tableContext)) {
    rows.set(unit.containerPath, [...(rows.get(unit.containerPath) ?? []), unit]);
  }
  const read = [...rows.values()].map((cells) =>
    cells.map(({ sourceText, tableContext }) => [
      tableContext.columnHeaders.map(({ text }) => text).join(),
      sourceText,
    ]),
  );
  const people = Array.from({ length: ROWS }, (_, index) => [
    ["Name", nameOf(index)],
    ["Email", emailOf(index)],
  ]);
  const inGrid = [...rows.values()].flat().map(({ shadowPath }) => shadowPath);
  assert.deepEqual(new Set(inGrid.map(String)), new Set(["/html[1]/body[1]/slotted-grid[1]"]));
  const byName = ([[, a]], [[, b]]) => a.localeCompare(b);
  assert.deepEqual(read.slice(1).sort(byName), people);
  assert.deepEqual(read[0], [
    ["", "Name"],
    ["", "Email"],
  ]);
  // Each row at the row of the whole grid that it says it is, the header row being the first.
  const names = capture.units.filter(
    ({ sourceText, tableContext }) => tableContext && sourceText.startsWith("Person "),
  );
  const misplaced = names.filter(
    ({ sourceText, tableContext }) => tableContext.rowIndex !== Number(sourceText.slice(7)) + 1,
  );
  assert.deepEqual([names.length, misplaced.map(({ sourceText }) => sourceText)], [ROWS, []]);
  assert.deepEqual(capture.warnings, []);
  assert.equal(await firstShownName(page), nameOf(0));
});
