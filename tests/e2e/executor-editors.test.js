// Actions on widget libraries that rebuild what they show: a date picker whose calendar builds its day cells anew for
// each month and after each choice, a rich-text editor whose toolbar pickers open on a press, and code editors that draw
// only the lines in view, one in a shadow root. The element pressed, or the editor that takes the keys, is the one
// perceived, or the action fails and says why.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, typeText } from "../../harness/testing/index.js";
import { act, afterCapture, assertOutcomes } from "./actions.js";

const isReady = () => "ready" in document.documentElement.dataset;

async function openLibraryPage(t, location) {
  const rig = await openPage(t, location);
  await rig.page.waitForFunction(isReady);
  return rig;
}

/** A day cell of the calendar on show, by the date that it names. */
const day = (date) => ({ "aria-label": date });
const changes = (page) => page.evaluate(() => window.changes);

test("a day pressed in a date picker's calendar is the day perceived, after a choice has rebuilt the calendar too", async (t) => {
  const rig = await openLibraryPage(t, "/flatpickr.html");

  const outcomes = await act(
    rig,
    click("Arrival date"),
    click(day("February 10, 2027")),
    click("Stay from and to"),
    // Choosing the first day of a range builds the calendar's cells anew: the second day is in another node now.
    [click(day("February 8, 2027")), click(day("February 12, 2027"))],
    click(day("June 12, 2027")),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked/,
    /^ok: Clicked/,
    /^ok: Clicked/,
    /^ok: Clicked/,
    /^ok: Clicked/,
    /^ok: Clicked/,
  ]);
  assert.deepEqual(await changes(rig.page), [
    "arrival: 2027-02-10",
    "stay: 2027-02-08",
    "stay: 2027-02-08 to 2027-02-12",
    "availability: 2027-06-12",
  ]);
});

test("a day perceived before the calendar moved to the next month is not pressed in that month", async (t) => {
  const rig = await openLibraryPage(t, "/flatpickr.html");
  // February and March of 2027 both begin on a Monday: the 17th of each stands in the same place and reads "17".
  const nextMonth = () => rig.page.evaluate(() => window.pickers.arrival.changeMonth(1));

  const outcomes = await act(
    rig,
    click("Arrival date"),
    [click({ class: "flatpickr-next-month" }), click(day("February 17, 2027"))],
    afterCapture(nextMonth, click(day("March 10, 2027"))),
  );

  assert.equal(outcomes.length, 4);
  assertOutcomes(outcomes.slice(0, 2), [/^ok: Clicked/, /^ok: Clicked/]);
  assert.match(outcomes[2], /^failed: /);
  assert.match(outcomes[3], /^failed: /);
  assert.deepEqual(await changes(rig.page), []);
});

test("the field and the box of a row far down the page are the ones pressed, and its calendar takes the day", async (t) => {
  const rig = await openLibraryPage(t, "/flatpickr.html");

  const outcomes = await act(
    rig,
    [click("Task 137 done"), click("Due date of task 140")],
    click(day("February 12, 2027")),
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Clicked/, /^ok: Clicked/]);
  assert.deepEqual(await changes(rig.page), ["done: Task 137", "due-140: 2027-02-12"]);
});

// Controls on show that read as others do only in popups that the page keeps hidden are told apart by what they read:
// one that the page builds anew after the press before it is the same control.
test("a choice in the one panel on show is pressed after the panel built its choices anew, beside hidden panels alike", async (t) => {
  const rig = await openPage(t, "/popup-panels.html");

  const outcomes = await act(rig, click({ text: "Choose", nth: 1 }), [click("Red"), click("Blue")]);

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Clicked/, /^ok: Clicked/]);
  assert.deepEqual(await rig.page.evaluate(() => window.pressed), ["Bob: Red", "Bob: Blue"]);
});

/** The header picker's label or an option of the toolbar over the editor that `heading` names. */
const inToolbarOf =
  (heading, text, kind = "ql-picker-label") =>
  ({ attrs, text: shown, semantic_hints: hints }) =>
    attrs?.class === kind && shown === text && hints?.heading === heading;
const linesOf = (page) => page.evaluate(() => window.editorLines());

test("an option of a toolbar's picker formats the line of the editor under that toolbar", async (t) => {
  const rig = await openLibraryPage(t, "/quill.html");

  // Both toolbars' header pickers read "Normal"; the second is the one pressed.
  const outcomes = await act(
    rig,
    [click("Sign-in remembers the last account."), click(inToolbarOf("Details", "Normal"))],
    click(inToolbarOf("Details", "Heading 2", "ql-picker-item")),
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Clicked/, /^ok: Clicked/]);
  const { summary, details } = await linesOf(rig.page);
  assert.deepEqual(
    details.map(({ text, formats }) => [text, formats.header ?? null]),
    [
      ["The cache is now kept between runs.", null],
      ["Sign-in remembers the last account.", 2],
      ["Exports name their files after the project.", null],
    ],
  );
  assert.ok(summary.every(({ formats }) => formats.header === undefined));
});

test("keys typed into a line of a rich-text editor land in that line of that editor", async (t) => {
  const rig = await openLibraryPage(t, "/quill.html");
  const keep = { clearFirst: false };

  const outcomes = await act(
    rig,
    [click("Sign-in remembers the last account."), typeText("Sign-in remembers the last account.", " Soon.", keep)],
    [click("Faster start-up on every platform."), typeText("Faster start-up on every platform.", " Again.", keep)],
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Typed/, /^ok: Clicked/, /^ok: Typed/]);
  const lines = await linesOf(rig.page);
  assert.deepEqual(
    Object.fromEntries(Object.entries(lines).map(([name, editorLines]) => [name, editorLines.map(({ text }) => text)])),
    {
      summary: ["Faster start-up on every platform. Again.", "Fewer prompts when signing in."],
      details: [
        "The cache is now kept between runs.",
        "Sign-in remembers the last account. Soon.",
        "Exports name their files after the project.",
      ],
    },
  );
});

const lineOf = (name, number) => `const ${name}${String(number).padStart(4, "0")} = compute(${number});`;
const editorTexts = (page) => page.evaluate(() => window.editorTexts());
const numbered = (name, count) => Array.from({ length: count }, (_, index) => lineOf(name, index + 1));

const expectedTexts = () => {
  const main = numbered("value", 300);
  main[11] += " // twelve";
  const panel = numbered("item", 200);
  panel[4] += " // five";
  return { main: main.join("\n"), scratch: "let note = 1;\nnote += 1; // more", panel: panel.join("\n") };
};
const keep = { clearFirst: false };

test("keys typed into a line of a code editor land at the end of that line, in a shadow root too", async (t) => {
  const rig = await openLibraryPage(t, "/codemirror.html?lines=300");

  const outcomes = await act(
    rig,
    click(lineOf("value", 12)),
    typeText(lineOf("value", 12), " // twelve", keep),
    click(lineOf("item", 5)),
    typeText(lineOf("item", 5), " // five", keep),
    click("note += 1;"),
    typeText("note += 1;", " // more", keep),
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Typed/, /^ok: Clicked/, /^ok: Typed/, /^ok: Clicked/, /^ok: Typed/]);
  assert.deepEqual(await editorTexts(rig.page), expectedTexts());
});

// After the first perception the editor may draw another range of its lines into the same nodes for a while: what the
// line's selector finds before the batch is then another line, which tells nothing of the target.
test("a click on a line of a code editor and keys typed there in one decision both land in that line", async (t) => {
  const rig = await openLibraryPage(t, "/codemirror.html?lines=300");

  const outcomes = await act(
    rig,
    [click(lineOf("value", 12)), typeText(lineOf("value", 12), " // twelve", keep)],
    [click(lineOf("item", 5)), typeText(lineOf("item", 5), " // five", keep)],
    [click("note += 1;"), typeText("note += 1;", " // more", keep)],
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Typed/, /^ok: Clicked/, /^ok: Typed/, /^ok: Clicked/, /^ok: Typed/]);
  assert.deepEqual(await editorTexts(rig.page), expectedTexts());
});

// An editor that drew another range of its lines into the same nodes after it was perceived, and draws the perceived
// one again once clicked: what the target's selector found before the batch was another line, not the target.
test("keys typed after a click land in the line perceived where the editor drew other lines in its nodes before the batch", async (t) => {
  const rig = await openPage(t, "/redrawn-lines.html");
  const line = (number) => `Line ${number} of the draft`;
  const drawLater = () => rig.page.evaluate(() => window.drawFrom(8));

  const outcomes = await act(rig, async () => {
    await drawLater();
    return [click(line(12)), typeText(line(12), " (kept)", keep)];
  });

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Typed/]);
  const expected = Array.from({ length: 30 }, (_, index) => line(index + 1));
  expected[11] += " (kept)";
  assert.deepEqual(await rig.page.evaluate(() => window.lineTexts()), expected);
});

test("keys for a code editor's line that the page moved down after it was perceived go to that line or nowhere", async (t) => {
  const rig = await openLibraryPage(t, "/codemirror.html?lines=300");
  const insertLine = () =>
    rig.page.evaluate(() => window.views.main.dispatch({ changes: { from: 0, insert: "// header\n" } }));
  const before = await editorTexts(rig.page);

  // The line is chosen on the page as it was captured; then a line is put above it before the runtime acts.
  const outcomes = await act(rig, async () => {
    await insertLine();
    return [click(lineOf("value", 12)), typeText(lineOf("value", 12), " // x", { clearFirst: false })];
  });

  const main = `// header\n${before.main}`;
  const texts = await editorTexts(rig.page);
  if (outcomes[0].startsWith("ok: ")) {
    // Found again where it now stands: the keys went to that line.
    assert.equal(texts.main, main.replace(lineOf("value", 12), `${lineOf("value", 12)} // x`));
  } else {
    assert.equal(texts.main, main);
  }
});
