// Actions on tables of widget libraries that attach only the rows in view: a table that keeps each row's element and
// detaches it when scrolled past, with a frozen column and cell editors that a click opens, and a table and a list that
// replace their rows a block of markup at a time. The control acted on is the one perceived (the page records what it
// heard), keys land in the editor that the click on the cell opened, and an action that cannot be done on the row
// perceived fails and says why.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, typeText } from "../../harness/testing/index.js";
import { act, afterCapture, assertOutcomes, checkRanOutOfTime, retriedIfRanOut } from "./actions.js";

const heard = (page) => page.evaluate(() => window.heard);
const isReady = () => "ready" in document.documentElement.dataset;

async function openTable(t, location) {
  const rig = await openPage(t, location);
  await rig.page.waitForFunction(isReady);
  return rig;
}

const parentPath = (path) => path.replace(/>[^>]+$/, "");

/**
 * How far down what its container scrolls through a record's box begins, with the window and the container put back
 * to their origins: the place of a row in its list, whatever the list was scrolled to when the record was made.
 */
const levelOf = (record) => record.y + (record.discoveryScrollY ?? 0) + (record.discoveryContainerScrollTop ?? 0);

/**
 * The name of the row that holds `control`: the text that `name` matches of a record beside it in that row, level with
 * it in their list. A list that replaces its rows as it is scrolled shows another row under the same path elsewhere,
 * and the record of a cell found there is not of the control's row.
 */
function rowNameOf(elements, control, name) {
  const middle = levelOf(control) + control.height / 2;
  const cells = elements.filter(
    (record) =>
      name.test(record.text) &&
      control.path.startsWith(`${parentPath(record.path)}>`) &&
      record.discoveryContainerSelector === control.discoveryContainerSelector &&
      levelOf(record) <= middle &&
      middle <= levelOf(record) + record.height,
  );
  return cells.sort((a, b) => b.path.length - a.path.length)[0]?.text;
}

/**
 * Picks, among the controls that `isControl` finds and that the capture saw only while it scrolled their table, the
 * one that `pick` chooses, and keeps it in `chosen` with the name of its row, the text beside it that `name` matches.
 */
function onScrolledControl(action, { isControl, name }, chosen, pick = (controls) => controls.at(-1)) {
  return (request) => {
    const { elements } = request.perception;
    const controls = elements.filter(
      (element) => isControl(element) && element.discoveryContainerScrollTop > 0 && rowNameOf(elements, element, name),
    );
    const control = pick(controls);
    assert.ok(control, "the capture saw the control while it scrolled its table");
    chosen.push({ control, name: rowNameOf(elements, control, name) });
    return action((element) => element === control)(request);
  };
}

/**
 * Where the only outcome is a check that ran out of time, nothing may have been heard, and the attempt resolves true
 * so that `retriedIfRanOut` makes it once more.
 */
async function ranOut(t, rig, outcomes) {
  if (outcomes.length !== 1 || !checkRanOutOfTime().test(outcomes[0])) return false;
  t.diagnostic(`the check ran out of time: ${outcomes[0]}`);
  assert.deepEqual(await heard(rig.page), []);
  return true;
}

// Fewer rows than the page has by default: the actions need only rows beyond the first view.
const TABULATOR = "/tabulator.html?rows=400";
const tabulatorRow = { name: /^Order \d{4}$/ };

for (const [name, isControl, outcome, said] of [
  ["Ship button", (element) => element.tag === "button" && element.text === "Ship", /^ok: Clicked "Ship" at /, "Ship"],
  [
    "selection box",
    (element) => element.tag === "input" && element.attrs?.type === "checkbox",
    /^ok: Clicked .* at /,
    "Selected",
  ],
  ["Track link", (element) => element.tag === "a" && element.text === "Track", /^ok: Clicked "Track" at /, null],
]) {
  test(`a far row's ${name} that the scroll through a table attaching only the rows in view showed is the one pressed`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openTable(t, TABULATOR);
      const chosen = [];

      const outcomes = await act(rig, onScrolledControl(click, { isControl, ...tabulatorRow }, chosen));

      if (await ranOut(t, rig, outcomes)) return true;
      assertOutcomes(outcomes, [outcome]);
      const [{ control, name: row }] = chosen;
      const id = Number(row.slice("Order ".length));
      assert.deepEqual(await heard(rig.page), [said ? `${said} ${row}` : `Followed #track-${id}`], control.path);
      return false;
    }));
}

test("a row's Ship button in a table sorted and filtered since it was perceived is not pressed on another row", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openTable(t, TABULATOR);
    const chosen = [];
    // Only every fourth row is left, in reverse order: the row perceived is gone, and others stand where it was.
    const filterOut = () =>
      rig.page.evaluate((name) => {
        const table = window.Tabulator.findTable("#orders")[0];
        table.setSort("name", "desc");
        table.setFilter((row) => row.name !== name);
      }, chosen[0].name);
    const isShip = (element) => element.tag === "button" && element.text === "Ship";

    const outcomes = await act(
      rig,
      onScrolledControl(
        (query) => afterCapture(filterOut, click(query)),
        { isControl: isShip, ...tabulatorRow },
        chosen,
      ),
    );

    if (await ranOut(t, rig, outcomes)) return true;
    // Put back where it was found, the row's place shows another order's button, which reads alike.
    assertOutcomes(outcomes, [
      /^failed: Execution error: target changed: with its scrolled container back where "Ship" was found, /,
    ]);
    assert.deepEqual(await heard(rig.page), []);
    return false;
  }));

// Grids that scroll sideways and render a buffer of columns beyond their edges, wider or narrower by the way they got to
// their offsets: the scan's sweep leaves them with another buffer than they had when it read their rows. A row's
// control on show at rest is pressed on its row all the same. In a grid of our own, and in MUI X's data grid, whose
// rows hold alike buttons and boxes.
const BUFFERED_COLUMNS = `<div id="grid"></div><script src="/buffered-columns.js"></script>
  <script>mountBufferedColumns(grid)</script>`;
const atRest = (isControl, row) => (request) =>
  click((element) => {
    if (!isControl(element) || element.discoveryContainerSelector) return false;
    const rowPath = parentPath(request.perception.elements.find(({ text }) => text === row).path);
    return element.path.startsWith(`${rowPath}>`);
  })(request);
const isShipButton = (element) => element.tag === "button" && element.text === "Ship";

for (const [name, location, isControl, row, said] of [
  ["a grid of our own", BUFFERED_COLUMNS, isShipButton, "Order 3", "Ship Order 3"],
  ["MUI X's data grid", "/mui-data-grid.html", isShipButton, "Order 0004", "Ship Order 0004"],
  [
    "MUI X's data grid, by its selection box",
    "/mui-data-grid.html",
    (element) => element.tag === "input" && element.attrs?.type === "checkbox",
    "Order 0004",
    "Selected Order 0004",
  ],
]) {
  test(`a row's control on show in a grid that renders a buffer of columns by its way to its offset is pressed, in ${name}`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openPage(t, location);
      if (location.startsWith("/")) await rig.page.waitForFunction(isReady);

      const outcomes = await act(rig, atRest(isControl, row));

      if (await ranOut(t, rig, outcomes)) return true;
      assertOutcomes(outcomes, [/^ok: Clicked .* at /]);
      assert.deepEqual(await heard(rig.page), [said]);
      return false;
    }));
}

/** An editable cell of the column at `place` (from 1) among the cells of a row. */
const tabulatorCell = (place) => (element) =>
  element.tag === "div" &&
  /\btabulator-editable\b/.test(element.attrs?.class ?? "") &&
  element.path.endsWith(`>div[${place}]`);
const QUANTITY = 3;
const STATUS = 4;
const PAID = 5;

test("keys typed into a far row's cell land in the editor that the click on the cell opened", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openTable(t, TABULATOR);
    const chosen = [];

    const outcomes = await act(
      rig,
      onScrolledControl(
        (query) => typeText(query, "41\n"),
        { isControl: tabulatorCell(QUANTITY), ...tabulatorRow },
        chosen,
      ),
    );

    if (await ranOut(t, rig, outcomes)) return true;
    const [{ control, name: row }] = chosen;
    assertOutcomes(outcomes, [new RegExp(`^ok: Typed "41\n" into "${control.text}"`)]);
    assert.deepEqual(await heard(rig.page), [`${row} quantity: 41`]);
    return false;
  }));

test("a far row's list editor, opened by a click on its cell, takes the option pressed", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openTable(t, TABULATOR);
    const chosen = [];
    const otherStatus = () => (chosen[0].control.text === "Returned" ? "New" : "Returned");
    const option = (request) =>
      click(
        (element) => /\btabulator-edit-list-item\b/.test(element.attrs?.class ?? "") && element.text === otherStatus(),
      )(request);

    const outcomes = await act(
      rig,
      onScrolledControl(click, { isControl: tabulatorCell(STATUS), ...tabulatorRow }, chosen),
      option,
    );

    if (await ranOut(t, rig, outcomes)) return true;
    const [{ control, name: row }] = chosen;
    assertOutcomes(outcomes, [
      new RegExp(`^ok: Clicked "${control.text}" at `),
      new RegExp(`^ok: Clicked "${otherStatus()}" at `),
    ]);
    assert.deepEqual(await heard(rig.page), [`${row} status: ${otherStatus()}`]);
    return false;
  }));

test("a far row's tick editor, opened by a click on its cell, is the box that the next press ticks", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openTable(t, TABULATOR);
    const chosen = [];
    // The editor's box is the one box of the table that selects no row.
    const tick = click(
      (element) =>
        element.tag === "input" && element.attrs?.type === "checkbox" && element.attrs["aria-label"] !== "Select Row",
    );

    const outcomes = await act(
      rig,
      onScrolledControl(click, { isControl: tabulatorCell(PAID), ...tabulatorRow }, chosen),
      tick,
    );

    if (await ranOut(t, rig, outcomes)) return true;
    const [{ name: row }] = chosen;
    assertOutcomes(outcomes, [/^ok: Clicked .* at /, /^ok: Clicked .* at /]);
    const wasPaid = Number(row.slice("Order ".length)) % 3 === 0;
    assert.deepEqual(await heard(rig.page), [`${row} paid: ${!wasPaid}`]);
    return false;
  }));

// A list that renders the rows in view anew at each scroll, whose cell editor closes when its row is rendered anew.
const EDITING_ROWS = `<div id="list"></div><script src="/editing-rows.js"></script><script>mountEditingRows(list)</script>`;

test("keys typed into the editor that a click on a far row's cell opened land there, in a list that renders its rows anew", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openPage(t, EDITING_ROWS);
    const chosen = [];
    const isStatus = (element) => element.tag === "span" && element.attrs?.class === "status";
    const isEditor = (element) => element.tag === "input" && element.attrs?.["aria-label"] === "Status";

    const outcomes = await act(
      rig,
      onScrolledControl(click, { isControl: isStatus, name: /^Row \d+$/ }, chosen),
      typeText(isEditor, "Shipped\n"),
    );

    if (await ranOut(t, rig, outcomes)) return true;
    assertOutcomes(outcomes, [/^ok: Clicked "New" at /, /^ok: Typed "Shipped\n" into /]);
    const [{ name: row }] = chosen;
    assert.deepEqual(await heard(rig.page), [`${row} status: Shipped`]);
    return false;
  }));

// The first key typed into a cell that the click focused takes the cell away and puts an editing cell in its place,
// whose editor takes the focus: the keys go on into that editor. In a list of our own, and in a grid of a library whose
// cells open their editors so.
const EDITS_ON_KEY = EDITING_ROWS.replace("mountEditingRows(list)", "mountEditingRows(list, { editsOnKey: true })");
const isOrderNote = (element) => element.attrs?.role === "gridcell" && /^Note \d+$/.test(element.text);

for (const [name, location, isCell, row, said] of [
  [
    "a list that puts an editing cell in place of the cell",
    EDITS_ON_KEY,
    (element) => element.tag === "span" && element.attrs?.class === "status",
    { name: /^Row \d+$/ },
    (name) => `${name} status: Shipped`,
  ],
  [
    "a grid that draws an editing cell of its own",
    "/react-data-grid.html",
    isOrderNote,
    { name: /^Order \d{4}$/ },
    (name) => `${name} note: Shipped`,
  ],
]) {
  test(`keys typed into a far row's cell go on into the editor that the first key opened, in ${name}`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openPage(t, location);
      if (location.startsWith("/")) await rig.page.waitForFunction(isReady);
      const chosen = [];

      const outcomes = await act(
        rig,
        onScrolledControl((query) => typeText(query, "Shipped\n"), { isControl: isCell, ...row }, chosen),
      );

      if (await ranOut(t, rig, outcomes)) return true;
      const [{ control, name: rowName }] = chosen;
      assertOutcomes(outcomes, [new RegExp(`^ok: Typed "Shipped\n" into "${control.text}"`)]);
      assert.deepEqual(await heard(rig.page), [said(rowName)]);
      return false;
    }));
}

test("the editor that Enter on a cell opened is still open for the next decision, in a list that renders its rows anew", async (t) => {
  const rig = await openPage(
    t,
    EDITING_ROWS.replace("mountEditingRows(list)", "mountEditingRows(list, { openOnEnter: true })"),
  );
  const isFirstStatus = (element) => element.tag === "span" && element.attrs?.id === "status-0";
  const isEditor = (element) => element.tag === "input" && element.attrs?.["aria-label"] === "Status";

  const outcomes = await act(
    rig,
    typeText(isFirstStatus, "\n", { clearFirst: false }),
    typeText(isEditor, "Shipped\n"),
  );

  assertOutcomes(outcomes, [/^ok: Typed "\n" into /, /^ok: Typed "Shipped\n" into /]);
  assert.deepEqual(await heard(rig.page), ["Row 0 status: Shipped"]);
});

const CLUSTERIZE = "/clusterize.html";
const stockRow = { name: /^Item \d{4}$/ };
const entryRow = { name: /^Entry \d+$/ };

for (const [name, kind, isControl, outcome, said] of [
  [
    "Order button",
    stockRow,
    (element) => element.tag === "button" && element.text === "Order",
    /^ok: Clicked "Order" at /,
    "Order",
  ],
  [
    "Reorder box",
    stockRow,
    (element) => element.tag === "input" && element.attrs?.type === "checkbox",
    /^ok: Clicked "Reorder" at /,
    "Ticked",
  ],
  [
    "Remove button",
    entryRow,
    (element) => element.tag === "button" && element.text === "Remove",
    /^ok: Clicked "Remove" at /,
    "Removed",
  ],
]) {
  test(`a far row's ${name} in rows replaced a block at a time, found by the scroll through them, is the one pressed`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openTable(t, CLUSTERIZE);
      const chosen = [];

      const outcomes = await act(rig, onScrolledControl(click, { isControl, ...kind }, chosen));

      if (await ranOut(t, rig, outcomes)) return true;
      assertOutcomes(outcomes, [outcome]);
      const [{ control, name: row }] = chosen;
      assert.deepEqual(await heard(rig.page), [`${said} ${row}`], control.path);
      return false;
    }));
}

// A list that replaces all that it shows with markup of its rows anew whenever it is scrolled into another block, and is
// taller than what the window shows of it.
const REPLACED_BLOCKS = `<div id="list"></div><script src="/replaced-blocks.js"></script><script>mountReplacedBlocks(list)</script>`;

test("a far row's Remove button cut by the window's foot is pressed, though bringing it into view replaces its block", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openPage(t, REPLACED_BLOCKS);
    const foot = await rig.page.evaluate(() => innerHeight);
    const chosen = [];
    // Shown in part, the button is brought into view by a scroll of the list into another block: the list gives the
    // row's markup anew, and the button found is gone from the page, an equal one standing in its place.
    const cutByFoot = (controls) => controls.find(({ y, height }) => y + height > foot);
    const isRemove = (element) => element.tag === "button" && element.text === "Remove";

    const outcomes = await act(
      rig,
      onScrolledControl(click, { isControl: isRemove, name: /^Entry \d+$/ }, chosen, cutByFoot),
    );

    if (await ranOut(t, rig, outcomes)) return true;
    assertOutcomes(outcomes, [/^ok: Clicked "Remove" at /]);
    const [{ name: row }] = chosen;
    assert.deepEqual(await heard(rig.page), [`Removed ${row}`]);
    return false;
  }));

test("a far row's note field in rows replaced a block at a time takes the keys typed into it", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openTable(t, CLUSTERIZE);
    const chosen = [];
    const isNote = (element) => element.tag === "input" && element.attrs?.placeholder === "Note";

    const outcomes = await act(
      rig,
      onScrolledControl((query) => typeText(query, "low"), { isControl: isNote, ...stockRow }, chosen),
    );

    if (await ranOut(t, rig, outcomes)) return true;
    assertOutcomes(outcomes, ['ok: Typed "low" into "Note"']);
    const [{ name: row }] = chosen;
    assert.deepEqual(
      await heard(rig.page),
      ["l", "lo", "low"].map((text) => `${row} note: ${text}`),
    );
    return false;
  }));

test("a far entry's Remove pressed after an entry above it went is pressed on that entry or not at all", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openTable(t, CLUSTERIZE);
    const chosen = [];
    // The list is given its rows anew: each element at the perceived entry's place now holds the entry after it.
    const removeFirst = () =>
      rig.page.evaluate(() => document.querySelector("#entries li:not(.clusterize-extra-row) button").click());
    const isRemove = (element) => element.tag === "button" && element.text === "Remove";

    const outcomes = await act(
      rig,
      onScrolledControl(
        (query) => afterCapture(removeFirst, click(query)),
        { isControl: isRemove, ...entryRow },
        chosen,
      ),
    );

    const [{ name: row }] = chosen;
    assert.equal(outcomes.length, 1);
    const pressedAfter = (await heard(rig.page)).slice(1);
    if (outcomes[0].startsWith("ok: ")) assert.deepEqual(pressedAfter, [`Removed ${row}`]);
    else assert.deepEqual(pressedAfter, [], outcomes[0]);
    return checkRanOutOfTime().test(outcomes[0]);
  }));
