// Actions on the rows of lists that a virtualizer renders as they scroll, whose rows are measured as they render or are
// components with shadow roots of their own, in a scroller of their own or over the window: the control pressed, and
// the field that takes the keys, are those of the row perceived, found while the scan had the list scrolled elsewhere,
// or the action fails and says why.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, typeText } from "../../harness/testing/index.js";
import { act, afterCapture, assertOutcomes, checkRanOutOfTime, retriedIfRanOut } from "./actions.js";

const PAGES = [
  ["a list placed in a scroller by a headless virtualizer", "/tanstack-team.html"],
  ["a list placed over the window by a headless virtualizer", "/tanstack-team.html?window"],
  ["a list of components in a virtualizer that scrolls itself", "/lit-team.html"],
  ["a list of components virtualised over the window", "/lit-team.html?window"],
];
const NAME = /^Person (\d{4})$/;
/** Where the capture had the page and the list when it found a record. */
const whereFound = (record) =>
  JSON.stringify([record.discoveryScrollY, record.discoveryContainerSelector, record.discoveryContainerScrollTop]);
const isScrolled = (record) => record.discoveryScrollY > 0 || record.discoveryContainerScrollTop > 0;

/**
 * The rows perceived while the list or the window was scrolled from where it rests, farthest first: each member's
 * number and name, and its controls, which stand on the name's line where the list was found so.
 */
function scrolledRows(elements) {
  const rows = [];
  for (const name of elements.filter((record) => NAME.test(record.text) && record.attrs?.class === "name")) {
    if (!isScrolled(name)) continue;
    const onLine = (record) =>
      record !== name && whereFound(record) === whereFound(name) && Math.abs(record.y - name.y) < 12;
    const control = (matches) => elements.find((record) => onLine(record) && matches(record));
    rows.push({
      number: Number(NAME.exec(name.text)[1]),
      name,
      edit: control(({ tag, text }) => tag === "button" && text === "Edit"),
      select: control(({ tag, attrs }) => tag === "input" && attrs?.type === "checkbox"),
      note: control(({ tag, attrs }) => tag === "input" && attrs?.placeholder === "Note"),
    });
  }
  return rows.sort((first, second) => second.number - first.number);
}

/** Acts, by `action(query)`, on the `control` of the farthest row perceived scrolled; `chosen` keeps that row. */
const onFarRow = (control, action, chosen) => (request) => {
  const row = scrolledRows(request.perception.elements).find((found) => found[control]);
  assert.ok(row, `the capture saw a row's ${control} while it scrolled the list`);
  chosen.push(row);
  return action((element) => element === row[control])(request);
};

const teamState = (page) =>
  page.evaluate(() => ({ pressed: window.team.pressed, notes: window.team.notes, names: window.team.names }));

/**
 * Whether the one action failed as its check of the element found again ran out of time, as it may on a machine so
 * loaded that the page does not answer in that time; it must then have done nothing to the page.
 */
async function ranOut(rig, outcomes) {
  if (outcomes.length !== 1 || !checkRanOutOfTime().test(outcomes[0])) return false;
  assert.deepEqual(await teamState(rig.page), { pressed: [], notes: {}, names: {} });
  return true;
}

async function openTeam(t, location) {
  const rig = await openPage(t, location);
  await rig.page.waitForFunction(() => "ready" in document.documentElement.dataset);
  return rig;
}

for (const [name, location] of PAGES) {
  test(`the far rows' controls of ${name} are those pressed`, async (t) => {
    for (const [control, pressed] of [
      ["edit", (row) => `Edit ${row.name.text}`],
      ["select", (row) => `Select ${row.name.text} on`],
    ]) {
      await t.test(control, async (t) =>
        retriedIfRanOut(t, async () => {
          const rig = await openTeam(t, location);
          const chosen = [];

          const outcomes = await act(rig, onFarRow(control, click, chosen));

          if (await ranOut(rig, outcomes)) return true;
          const [row] = chosen;
          assertOutcomes(outcomes, [/^ok: Clicked /]);
          assert.deepEqual((await teamState(rig.page)).pressed, [pressed(row)]);
          return false;
        }),
      );
    }
  });

  // The second is looked for where the first left the window or the list, and checked before the batch where they rest.
  test(`the Edits of two far rows of ${name}, pressed in one decision, are those of their rows`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openTeam(t, location);
      const chosen = [];
      const onRow = (at) => (request) => {
        const rows = scrolledRows(request.perception.elements).filter((found) => found.edit);
        assert.ok(rows.length > 1, "the capture saw two rows' Edit while it scrolled the list");
        const row = rows.at(at);
        chosen.push(row);
        return click((element) => element === row.edit)(request);
      };

      const outcomes = await act(rig, [onRow(0), onRow(-1)]);

      const { pressed } = await teamState(rig.page);
      const ranOutAt = outcomes.findIndex((outcome) => checkRanOutOfTime().test(outcome));
      const made = ranOutAt < 0 ? chosen : chosen.slice(0, ranOutAt);
      assert.deepEqual(
        pressed,
        made.map((row) => `Edit ${row.name.text}`),
        `${outcomes}`,
      );
      if (ranOutAt >= 0) return true;
      assertOutcomes(outcomes, [/^ok: Clicked "Edit" at /, /^ok: Clicked "Edit" at /]);
      return false;
    }));

  test(`keys typed into a far row's field of ${name} land in that field`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openTeam(t, location);
      const chosen = [];

      const outcomes = await act(
        rig,
        onFarRow("note", (query) => typeText(query, "Met on Monday"), chosen),
      );

      if (await ranOut(rig, outcomes)) return true;
      const [row] = chosen;
      assertOutcomes(outcomes, [/^ok: Typed "Met on Monday" into "Note"/]);
      assert.deepEqual((await teamState(rig.page)).notes, { [row.number]: "Met on Monday" });
      return false;
    }));

  test(`a far row's name of ${name} takes the keys through the editor that a click on it opens`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openTeam(t, location);
      const chosen = [];

      const outcomes = await act(
        rig,
        onFarRow("name", (query) => typeText(query, "Pat Doe\n"), chosen),
      );

      if (await ranOut(rig, outcomes)) return true;
      const [row] = chosen;
      assertOutcomes(outcomes, [/^ok: Typed "Pat Doe\n" into "Person \d{4}"/]);
      assert.deepEqual((await teamState(rig.page)).names, { [row.number]: "Pat Doe" });
      return false;
    }));

  // The member above leaves: the row perceived stands one place up, in another element (keyed by index) or in the same
  // element at another place (keyed by item). The member itself leaves: the place shows the next member. The headless
  // virtualizer over the window forgets what it measured of the rows once the list changes, so that they stand some
  // 1,500 px higher: with the window put back where the row was found, it shows later rows only, and the press is
  // refused as changed, in either case.
  const forgetsMeasures = location === "/tanstack-team.html?window";
  const refused = (row) =>
    new RegExp(
      `^failed: Execution error: target changed: "Edit" was perceived in the row "${row.name.text} [^"]*", and ` +
        "nothing stands there now$",
    );
  for (const [leaving, whose, outcome] of [
    ["the member above", (row) => row.number - 1, /^ok: Clicked "Edit" at /],
    ["the member itself", (row) => row.number, /^failed: Execution error: target changed: /],
  ]) {
    test(`a far row's Edit of ${name} is pressed on that row or not at all once ${leaving} has left`, async (t) =>
      retriedIfRanOut(t, async () => {
        const rig = await openTeam(t, location);
        const chosen = [];
        const leave = () => rig.page.evaluate((number) => window.team.leave(number), whose(chosen[0]));

        const outcomes = await act(
          rig,
          onFarRow("edit", (query) => afterCapture(leave, click(query)), chosen),
        );

        if (await ranOut(rig, outcomes)) return true;
        const [row] = chosen;
        const expected = forgetsMeasures ? refused(row) : outcome;
        assertOutcomes(outcomes, [expected]);
        const pressed = expected.test('ok: Clicked "Edit" at ') ? [`Edit ${row.name.text}`] : [];
        assert.deepEqual((await teamState(rig.page)).pressed, pressed);
        return false;
      }));
  }
}
