// The element pressed is the one perceived, held to its target at the press itself: a node that the page gave to
// another row on the pointer's way is not pressed, and neither is a control under a closed shadow root that now
// stands where the target stood.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, drag, executeCode, openPage, selectOption } from "../../harness/testing/index.js";
import { act, afterCapture, appendFrame, assertOutcomes, changeOnAnswer, isTargetCheck } from "./actions.js";

const invoices = (options) => `
  <style>li { height: 30px; }</style>
  <div id="invoices"></div>
  <script src="/index-keyed-list.js"></script>
  <script>mountIndexKeyedList(invoices, ${JSON.stringify(options)})</script>`;

const archiveOfRow = (place) => (element) => element.tag === "button" && element.path.includes(`>li[${place}]>`);
const archived = (page) => page.evaluate(() => window.invoices.archived);

test("an Archive whose row is given the next item's data while the pointer is on its way is not pressed", async (t) => {
  const rig = await openPage(t, invoices({ dropOnApproach: true }));

  const outcomes = await act(rig, [click(archiveOfRow(3))]);

  assertOutcomes(outcomes, [
    'failed: Click failed for "Archive": target changed at the press: "Archive" was perceived in the row ' +
      '"Invoice 3", and the element about to be pressed stands in the row "Invoice 4"',
  ]);
  assert.deepEqual(await archived(rig.page), []);
  assert.deepEqual(await rig.page.evaluate(() => window.invoices.items()), [
    "Invoice 2",
    "Invoice 3",
    "Invoice 4",
    "Invoice 5",
  ]);
});

test("an Archive of a list keyed by index that keeps its rows is pressed on the row perceived", async (t) => {
  const rig = await openPage(t, invoices({}));

  const outcomes = await act(rig, [click(archiveOfRow(3))], [click(archiveOfRow(1))]);

  assertOutcomes(outcomes, [/^ok: Clicked "Archive" at /, /^ok: Clicked "Archive" at /]);
  assert.deepEqual(await archived(rig.page), ["Invoice 3", "Invoice 1"]);
});

// A snippet's press on a target is made on the element that the check found, held to its target at the press as a
// click's is: the located element where it stood for the target, or the one that stood in for it.
const pressArchive = executeCode('await target(0).click();\nreturn "pressed";', [archiveOfRow(3)]);
const roads = {
  moved: (rig) => afterCapture(() => rig.page.evaluate(() => window.invoices.remove("Invoice 1")), pressArchive),
  same: () => pressArchive,
};
for (const [road, dropOnApproach, outcome, pressed] of [
  [
    "moved",
    true,
    /^failed: Execution error: target changed at the press: "Archive" was perceived in the row "Invoice 3", and the element about to be pressed stands in the row "Invo/,
    [],
  ],
  [
    "same",
    true,
    /^failed: Execution error: target changed at the press: "Archive" was perceived in the row "Invoice 3", and the element about to be pressed stands in the row "Invo/,
    [],
  ],
  ["moved", false, "ok: pressed", ["Invoice 3"]],
  ["same", false, "ok: pressed", ["Invoice 3"]],
]) {
  const what = dropOnApproach ? "whose row is given the next item's data on the pointer's way" : "whose row keeps it";
  test(`a snippet's press on an Archive ${what} (${road} at its lookup) presses ${pressed.length ? "it" : "nothing"}`, async (t) => {
    const rig = await openPage(t, invoices({ count: 5, dropOnApproach }));

    const outcomes = await act(rig, roads[road](rig));

    // The model is told the first 150 characters of a failure.
    assertOutcomes(outcomes, [outcome]);
    assert.deepEqual(await archived(rig.page), pressed);
  });
}

// A snippet's press is confirmed as a click's is. A record that goes with its document, as a link takes it to another
// page or a frame's own button takes the frame away, was not lost by the press; one that the page does not give back
// leaves the press unconfirmed, and the action failed.
const pressNext = executeCode('await target(0).click();\nreturn "pressed";', ["Next"]);
const unansweredRecord = (host) =>
  host.intercept.add(
    "bridge/invoke",
    (request, proceed) => {
      request.params.args[3].arrival.source = '() => { throw new Error("no answer"); }';
      return proceed();
    },
    { times: 1 },
  );
for (const { what, open, outcome, after } of [
  {
    what: "a link to another page",
    open: async (rig) => rig.page.goto(rig.site.page(`<a href="${rig.site.page("<title>Second</title>")}">Next</a>`)),
    outcome: "ok: pressed",
    after: async (rig) => assert.equal(await rig.page.title(), "Second"),
  },
  {
    what: "a link that takes its frame to another page",
    open: (rig) => appendFrame(rig.page, rig.site.page(`<a href="${rig.site.page("<p>Second</p>")}">Next</a>`)),
    outcome: "ok: pressed",
    after: async (rig) => assert.match(await rig.page.frames()[1].content(), /Second/),
  },
  {
    what: "a button that removes its own frame",
    open: async (rig) => {
      await rig.page.evaluate(() => addEventListener("message", () => document.querySelector("iframe").remove()));
      await appendFrame(rig.page, rig.site.page(`<button onclick="parent.postMessage('next', '*')">Next</button>`));
    },
    outcome: "ok: pressed",
    after: async (rig) => assert.equal(rig.page.frames().length, 1),
  },
  {
    what: "a button whose page does not give the record back",
    open: async (rig) => {
      await rig.page.goto(rig.site.page(`<button onclick="this.dataset.pressed = 'yes'">Next</button>`));
      unansweredRecord(rig.host);
    },
    outcome:
      /^failed: Execution error: could not confirm that the click reached the target: elementHandle\.evaluate: Error: no answer/,
    after: async (rig) => assert.equal(await rig.page.locator("button").getAttribute("data-pressed"), "yes"),
  },
]) {
  test(`a snippet's press on ${what} is ${typeof outcome === "string" ? "done" : "not confirmed"}`, async (t) => {
    const rig = await openPage(t, "<title>First</title>");
    await open(rig);

    const outcomes = await act(rig, pressNext);

    assertOutcomes(outcomes, [outcome]);
    await after(rig);
  });
}

// Keys that a snippet sends to a target go to the element that the check found, and only while it stands for the
// target.
const noteOfRow = (place) => (element) => element.tag === "input" && element.path.includes(`>li[${place}]>`);

test("a snippet's keys to a Note whose row is given the next item's data right after the check are not sent", async (t) => {
  const rig = await openPage(t, invoices({ field: "input" }));
  changeOnAnswer(rig.host, isTargetCheck, () => rig.page.evaluate(() => window.invoices.dropFirst()));

  const outcomes = await act(rig, executeCode('await target(0).fill("Paid late");\nreturn "filled";', [noteOfRow(3)]));

  assertOutcomes(outcomes, [
    /^failed: Execution error: target changed at the keys: "Note" was perceived in the row "Invoice 3", and the element that the keys were for stands in the row "Inv/,
  ]);
  assert.deepEqual(await rig.page.evaluate(() => window.invoices.notes()), [
    "Invoice 2: ",
    "Invoice 3: ",
    "Invoice 4: ",
    "Invoice 5: ",
  ]);
});

test("a snippet's keys to a Note of a list keyed by index that keeps its rows go to the row perceived", async (t) => {
  const rig = await openPage(t, invoices({ field: "input" }));

  const outcomes = await act(rig, executeCode('await target(0).fill("Paid late");\nreturn "filled";', [noteOfRow(3)]));

  assertOutcomes(outcomes, ["ok: filled"]);
  assert.deepEqual((await rig.page.evaluate(() => window.invoices.notes()))[2], "Invoice 3: Paid late");
});

// A choice in a select is held to its row in the same page call that makes it: the rows of a list keyed by index keep
// their selects when the list loses a row, and each then shows the next item's status.
const statusOfRow = (place) => (element) => element.tag === "select" && element.path.includes(`>li[${place}]>`);
const statuses = (page) => page.evaluate(() => ({ chosen: window.invoices.chosen, now: window.invoices.statuses() }));

test("a Status whose row is given the next item's data right after the check is not chosen in", async (t) => {
  const rig = await openPage(t, invoices({ field: "select" }));
  changeOnAnswer(rig.host, isTargetCheck, () => rig.page.evaluate(() => window.invoices.dropFirst()));

  const outcomes = await act(rig, [selectOption(statusOfRow(3), "Paid")]);

  assertOutcomes(outcomes, [
    'failed: Select failed: target changed at the choice: "Status" was perceived in the row "Invoice 3", and the ' +
      'element about to be chosen in stands in the row "Invoice 4"',
  ]);
  assert.deepEqual(await statuses(rig.page), {
    chosen: [],
    now: ["Invoice 2: Open", "Invoice 3: Open", "Invoice 4: Open", "Invoice 5: Open"],
  });
});

test("a Status of a list keyed by index that keeps its rows is chosen in the row perceived", async (t) => {
  const rig = await openPage(t, invoices({ field: "select" }));

  const outcomes = await act(rig, [selectOption(statusOfRow(3), "Paid")], [selectOption(statusOfRow(1), "void")]);

  assertOutcomes(outcomes, ['ok: Selected "Paid" in "Status"', 'ok: Selected "void" in "Status"']);
  assert.deepEqual((await statuses(rig.page)).chosen, ["Invoice 3: Paid", "Invoice 1: Void"]);
});

// A drag is held to its source at the press, and to its drop target too: a node of either that the list gave to another
// item right after the check fails the drag, and nothing is moved.
const moveOfRow = (place) => (element) =>
  element.tag === "button" && element.text === "Move" && element.path.includes(`>li[${place}]>`);
const moves = (page) => page.evaluate(() => ({ moved: window.invoices.moved, items: window.invoices.items() }));
/** Has the page changed by `change` once the `nth` check of a located target has answered. */
const changeAfterCheck = (rig, nth, change) => {
  let checks = 0;
  changeOnAnswer(
    rig.host,
    (request) => isTargetCheck(request) && ++checks === nth,
    () => rig.page.evaluate(change),
  );
};

test("a drag by the handle of a row that the list gives the next item right after the check drags nothing", async (t) => {
  const rig = await openPage(t, invoices({ movable: true }));
  changeAfterCheck(rig, 1, () => window.invoices.dropFirst());

  const outcomes = await act(rig, [drag(moveOfRow(2), { deltaX: 0, deltaY: 60 })]);

  // The model is told the first 150 characters of the failure.
  assertOutcomes(outcomes, [
    /^failed: Execution error: target changed at the press: "Move" was perceived in the row "Invoice 2 Archive", and the element about to be pressed stands in the row "Invoice 3/,
  ]);
  assert.deepEqual(await moves(rig.page), {
    moved: [],
    items: ["Invoice 2", "Invoice 3", "Invoice 4", "Invoice 5"],
  });
});

// A handle whose text is an element of its own holds that element, and is still a control, held to its row.
for (const wrappedHandle of [false, true]) {
  test(`a drag onto the handle${wrappedHandle ? ", its text wrapped," : ""} of a row that the list gives the next item right after the check drags nothing`, async (t) => {
    const rig = await openPage(t, invoices({ movable: true, wrappedHandle }));
    changeAfterCheck(rig, 2, () => window.invoices.remove("Invoice 3"));

    const outcomes = await act(rig, [drag(moveOfRow(1), { onto: moveOfRow(4) })]);

    assertOutcomes(outcomes, [
      /^failed: Execution error: drop target changed at the press: "Move" was perceived in the row "Invoice 4 Archive", and the element about to be dropped onto stands in the row "Inv/,
    ]);
    assert.deepEqual(await moves(rig.page), {
      moved: [],
      items: ["Invoice 1", "Invoice 2", "Invoice 4", "Invoice 5"],
    });
  });
}

test("a drag in a list keyed by index that keeps its rows moves the item perceived onto the row perceived", async (t) => {
  const rig = await openPage(t, invoices({ movable: true }));

  const outcomes = await act(
    rig,
    [drag(moveOfRow(1), { onto: moveOfRow(4) })],
    [drag(moveOfRow(4), { deltaX: 0, deltaY: -60 })],
  );

  assertOutcomes(outcomes, [/^ok: Dragged "Move" onto "Move" at /, /^ok: Dragged "Move" by \(0, -60\)px from /]);
  assert.deepEqual(await moves(rig.page), {
    moved: [
      ["Invoice 1", "Invoice 4"],
      ["Invoice 4", "Invoice 3"],
    ],
    items: ["Invoice 2", "Invoice 4", "Invoice 3", "Invoice 1", "Invoice 5"],
  });
});

test("a snippet's drag onto the handle of a row that the list gives the next item right after its check drags nothing", async (t) => {
  const rig = await openPage(t, invoices({ movable: true }));
  changeAfterCheck(rig, 2, () => window.invoices.remove("Invoice 3"));

  const outcomes = await act(
    rig,
    executeCode('await target(0).dragTo(target(1));\nreturn "dragged";', [moveOfRow(1), moveOfRow(4)]),
  );

  assertOutcomes(outcomes, [
    /^failed: Execution error: drop target changed at the press: "Move" was perceived in the row "Invoice 4 Archive", and the element about to be dropped onto stands in the row "Inv/,
  ]);
  assert.deepEqual(await moves(rig.page), {
    moved: [],
    items: ["Invoice 1", "Invoice 2", "Invoice 4", "Invoice 5"],
  });
});

test("a snippet's drag between two handles of a list keyed by index that keeps its rows moves the item perceived", async (t) => {
  const rig = await openPage(t, invoices({ movable: true }));

  const outcomes = await act(
    rig,
    executeCode('await target(0).dragTo(target(1));\nreturn "dragged";', [moveOfRow(1), moveOfRow(4)]),
  );

  assertOutcomes(outcomes, ["ok: dragged"]);
  assert.deepEqual((await moves(rig.page)).moved, [["Invoice 1", "Invoice 4"]]);
});

// A column that a drag drops onto is held to its place, not to the cards that it holds: a drop changes those by design.
// A column that the page moved elsewhere is not dropped onto, at its lookup or at the press.
const board = `
  <style>
    section { display: inline-block; vertical-align: top; width: 200px; min-height: 320px; margin: 20px; }
    div { height: 40px; margin: 4px 0; border: 1px solid; }
  </style>
  <div id="board"></div>
  <script src="/board.js"></script>
  <script>
    mountBoard(board, { "To do": ["Review", "Call Ada", "Write report"], Done: ["Pay rent", "Book flights", "Renew passport"] },
               { cardTag: "div" });
  </script>`;
const card = (text) => ({ tag: "div", text });
const done = { tag: "section", text: /^Done / };
const cardsOf = (page, column) => page.locator(`section[data-name="${column}"] > div`).allTextContents();
const swapColumns = () => window.board.append(window.board.firstElementChild);

test("two cards dragged onto one column in one decision both land there, though the first changed what it holds", async (t) => {
  const rig = await openPage(t, board);

  const outcomes = await act(rig, [drag(card("Write report"), { onto: done }), drag(card("Call Ada"), { onto: done })]);

  assertOutcomes(outcomes, [/^ok: Dragged "Write report" onto "Done /, /^ok: Dragged "Call Ada" onto "Done /]);
  assert.deepEqual(await cardsOf(rig.page, "To do"), ["Review"]);
  assert.deepEqual((await cardsOf(rig.page, "Done")).sort(), [
    "Book flights",
    "Call Ada",
    "Pay rent",
    "Renew passport",
    "Write report",
  ]);
});

for (const { when, change, failure } of [
  {
    when: "since the capture",
    change: (rig, step) => afterCapture(() => rig.page.evaluate(swapColumns), step),
    failure:
      /^failed: Execution error: target changed: the container "Done .*" no longer stands where it was perceived$/,
  },
  {
    when: "right after its check",
    change: (rig, step) => (changeAfterCheck(rig, 2, swapColumns), step),
    failure:
      /^failed: Execution error: drop target changed at the press: the container "Done .*" no longer stands where it /,
  },
]) {
  test(`a column that the page moved ${when} is not dropped onto`, async (t) => {
    const rig = await openPage(t, board);

    const outcomes = await act(rig, change(rig, drag(card("Call Ada"), { onto: done })));

    assertOutcomes(outcomes, [failure]);
    assert.deepEqual(await cardsOf(rig.page, "To do"), ["Review", "Call Ada", "Write report"]);
    assert.deepEqual(await cardsOf(rig.page, "Done"), ["Pay rent", "Book flights", "Renew passport"]);
  });
}

const toolbar = `<swapping-toolbar id="editor"></swapping-toolbar><script src="/swapping-toolbar.js"></script>`;
const pressedInToolbar = (page) => page.evaluate(() => window.editor.pressed);

test("a Save under a closed shadow root whose buttons swap after the capture is pressed, and Delete never", async (t) => {
  const rig = await openPage(t, toolbar);
  const swap = () => rig.page.evaluate(() => window.editor.swap());

  const outcomes = await act(rig, afterCapture(swap, click("Save")), click("Save"));

  assertOutcomes(outcomes, [
    /^ok: Clicked "Save" at .* \[closed-shadow path\]$/,
    /^ok: Clicked "Save" at .* \[closed-shadow path\]$/,
  ]);
  assert.deepEqual(await pressedInToolbar(rig.page), ["Save", "Save"]);
});

// Seen from the window, every event inside a closed root reaches its host. The record hears the root itself, so a
// release and a click that the swap sent to other controls of the root are not taken for the press on Save.
test("a Save under a closed shadow root that swaps its buttons at the press is not reported clicked", async (t) => {
  const rig = await openPage(t, toolbar);
  await rig.page.evaluate(() => (window.editor.swapsOnPress = true));

  const outcomes = await act(rig, click("Save"));

  assertOutcomes(outcomes, [
    /^failed: Click failed for "Save": the click did not reach the target: the click went to <div/,
  ]);
  assert.deepEqual(await pressedInToolbar(rig.page), []);
});
