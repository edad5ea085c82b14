// Actions on rows of a list that recycles its row elements as it scrolls: the row acted on is the row perceived, or the
// action fails and says so.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, executeCode, openPage } from "../../harness/testing/index.js";
import { act, afterCapture, assertOutcomes, checkRanOutOfTime, retriedIfRanOut } from "./actions.js";

const list = (options = {}) => `
  <div id="grid"></div>
  <script src="/recycling-list.js"></script>
  <script>mountRecyclingList(grid, ${JSON.stringify({ count: 1000, ...options })})</script>`;

const picked = (page) => page.locator("#grid").evaluate((grid) => grid.dataset.picked ?? null);

/**
 * With the list put back where the capture saw `row` and rendered: how many elements the row's selector finds, and
 * the texts of the rows shown.
 */
async function atRecordedOffset(page, { selector, discoveryContainerScrollTop }) {
  return page.evaluate(
    ({ selector, top }) =>
      new Promise((resolve) => {
        window.grid.scrollTop = top;
        window.grid.dispatchEvent(new Event("scroll"));
        const read = () => ({
          found: document.querySelectorAll(selector).length,
          shown: [...window.grid.querySelectorAll(".row")].map((shown) => shown.textContent),
        });
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(read())));
      }),
    { selector, top: discoveryContainerScrollTop },
  );
}

/**
 * Whether the last of `outcomes` is the failure of an action on `row` whose check of the element found again ran out of
 * its time, as it may on a machine so loaded that the page does not answer in that time. The action must then have
 * picked nothing, the outcomes before it must be `before`, and at the recorded offset the row's selector must find an
 * element while the rows shown satisfy `shows`: the time ran out on the machine's account and not for want of
 * something to find, and the row was what the test made of it.
 */
async function checkRanOut(t, rig, outcomes, row, shows, { before = [], pickedBefore = null } = {}) {
  const last = outcomes.at(-1);
  if (outcomes.length !== before.length + 1 || !checkRanOutOfTime(row.text).test(last)) return false;
  t.diagnostic(`the check of the row ran out of time: ${last}`);
  assertOutcomes(outcomes.slice(0, -1), before);
  assert.equal(await picked(rig.page), pickedBefore);
  const { found, shown } = await atRecordedOffset(rig.page, row);
  assert.equal(found, 1);
  assert.ok(shows(shown), `the rows shown at the recorded offset: ${shown}`);
  return true;
}

/**
 * Checks that the click on the chosen row has the outcome `clicked` and picked that row, or that its check ran out of
 * time (see `checkRanOut`) with the row shown at the recorded offset, and then resolves true.
 */
async function assertRowClicked(t, rig, outcomes, row, clicked, { before = [], pickedBefore = null } = {}) {
  const isShown = (shown) => shown.includes(row.text);
  if (await checkRanOut(t, rig, outcomes, row, isShown, { before, pickedBefore })) return true;
  assertOutcomes(outcomes, [...before, clicked]);
  assert.equal(await picked(rig.page), row.text);
  return false;
}

/**
 * Checks that the one action, on a row that the list no longer shows as it was perceived, failed with `changed` and
 * picked nothing, or that its check ran out of time (see `checkRanOut`) with the rows at the recorded offset as `shows`
 * says the change left them, and then resolves true.
 */
async function assertRowNotActedOn(t, rig, outcomes, row, changed, shows) {
  if (await checkRanOut(t, rig, outcomes, row, shows)) return true;
  assertOutcomes(outcomes, [changed]);
  assert.equal(await picked(rig.page), null);
  return false;
}

/** Acts on a row that the capture saw only while it scrolled the list; `chosen` keeps the rows so chosen. */
function onScrolledRow(act, chosen, pick = (rows) => rows.at(-1)) {
  return (request) => {
    const rows = request.perception.elements.filter(
      ({ attrs, discoveryContainerScrollTop }) => attrs?.class === "row" && discoveryContainerScrollTop > 0,
    );
    const row = pick(rows);
    assert.ok(row, "the capture saw rows while it scrolled the list");
    chosen.push(row);
    return act((element) => element === row)(request);
  };
}

// A list that renders in its scroll event, and one that renders in the animation frame after it, as most frameworks do:
// the capture describes the latter before it has moved its rows, so its records name the place a row had before.
const renderings = [
  { name: "in its scroll event", options: {} },
  { name: "in the next frame", options: { renderOnFrame: true } },
];

for (const { name, options } of renderings) {
  test(`a row that only the scroll through a list rendering ${name} showed is the row clicked`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openPage(t, list(options));
      const chosen = [];

      const outcomes = await act(rig, onScrolledRow(click, chosen));

      const [row] = chosen;
      return assertRowClicked(t, rig, outcomes, row, new RegExp(`^ok: Clicked "${row.text}" at `));
    }));

  test(`a row gone from a list rendering ${name} when it is scrolled back is not acted on`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openPage(t, list(options));
      const chosen = [];
      const removeChosen = () => rig.page.evaluate((text) => window.grid.removeRow(text), chosen[0].text);

      const outcomes = await act(
        rig,
        onScrolledRow((query) => afterCapture(removeChosen, click(query)), chosen),
      );

      const [row] = chosen;
      const changed = new RegExp(
        `^failed: Execution error: target changed: with its scrolled container back where "${row.text}" was found, it reads "Row \\d+"$`,
      );
      return assertRowNotActedOn(t, rig, outcomes, row, changed, (shown) => !shown.includes(row.text));
    }));
}

test("a row that two rows of the list answer to once it is scrolled back is not acted on", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openPage(t, list({ renderOnFrame: true }));
    const chosen = [];
    const twinChosen = () =>
      rig.page.evaluate((text) => {
        const index = Number(text.slice("Row ".length));
        window.grid.renameRow(`Row ${index - 2}`, text);
      }, chosen[0].text);

    const outcomes = await act(
      rig,
      onScrolledRow((query) => afterCapture(twinChosen, click(query)), chosen),
    );

    const [row] = chosen;
    // Where what stands there reads as the target, the refusal says where it stands among its alike rows.
    const changed = new RegExp(
      `^failed: Execution error: target changed: .* "${row.text}" was found, it reads "Row \\d+"( as the \\d+(st|nd|rd|th) of the alike controls of its list| in the row "[^"]*")?$`,
    );
    const twice = (shown) => shown.filter((text) => text === row.text).length === 2;
    return assertRowNotActedOn(t, rig, outcomes, row, changed, twice);
  }));

test("a row described where its list shows it at the recorded offset is clicked there", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openPage(t, list());
    const chosen = [];

    const outcomes = await act(rig, onScrolledRow(click, chosen));

    const [row] = chosen;
    const { text, y, discoveryContainerScrollTop } = row;
    const top = Number(text.slice("Row ".length)) * 30 - discoveryContainerScrollTop;
    assert.equal(y, top + 8, "the row is described where the list shows it at that offset");
    return assertRowClicked(
      t,
      rig,
      outcomes,
      row,
      new RegExp(`^ok: Clicked "${text}" at \\(\\d+,${y}\\) \\+offset\\(\\d+,\\d+\\)$`),
    );
  }));

test("a row whose list is busy for longer than the check's time once scrolled back is not clicked, and the action says why", async (t) => {
  const rig = await openPage(t, list());
  const chosen = [];
  // As a page that renders its rows slowly, or a renderer that a loaded machine does not run: the list's next scroll,
  // which puts it back for the row, keeps the page from answering well past the time of the check.
  const busyOnScrollBack = () =>
    rig.page.evaluate(() => {
      const keepBusy = (milliseconds) => {
        for (const end = performance.now() + milliseconds; performance.now() < end;);
      };
      window.grid.addEventListener("scroll", () => setTimeout(() => keepBusy(6000)), { once: true });
    });

  const outcomes = await act(
    rig,
    onScrolledRow((query) => afterCapture(busyOnScrollBack, click(query)), chosen),
  );

  assertOutcomes(outcomes, [checkRanOutOfTime(chosen[0].text)]);
  assert.equal(await picked(rig.page), null);
});

test("rows clicked one after the other in one batch are each the row perceived", async (t) =>
  retriedIfRanOut(t, async () => {
    const rig = await openPage(t, list());
    const chosen = [];
    const nth = (index) => (rows) => rows.at(index);

    const outcomes = await act(rig, (request) => [
      onScrolledRow(click, chosen, nth(-1))(request),
      onScrolledRow(click, chosen, nth(0))(request),
    ]);

    // The first click must land. The second may meet a stalled renderer as the single clicks above may, and is then
    // held to the same exact failure, with the first row still the one picked.
    const [first, second] = chosen;
    assert.notEqual(first.text, second.text);
    const clicked = ({ text }) => new RegExp(`^ok: Clicked "${text}" at`);
    return assertRowClicked(t, rig, outcomes, second, clicked(second), {
      before: [clicked(first)],
      pickedBefore: first.text,
    });
  }));

// A press on the element found, and one made through the target's locator, as a code snippet's is.
for (const [name, press, pressed] of [
  ["clicked", click, (row) => new RegExp(`^ok: Clicked "${row.text}" at `)],
  [
    "pressed by a snippet",
    (query) => executeCode('await target(0).click();\nreturn "pressed";', [query]),
    () => "ok: pressed",
  ],
]) {
  test(`a row of the second of two copies of a component, found only by the scroll through its list, is the row ${name}`, async (t) =>
    retriedIfRanOut(t, async () => {
      // Each copy's list is the only "#list" of its shadow root; the rows read "First 0" and "Second 0" and so on.
      const copy = (label) => `<row-list data-options='${JSON.stringify({ count: 1000, label })}'></row-list>`;
      const rig = await openPage(
        t,
        `${copy("First")}${copy("Second")}<script src="/recycling-list.js"></script><script src="/row-list.js"></script>`,
      );
      const pickedInEach = () =>
        rig.page.evaluate(() =>
          [...document.querySelectorAll("row-list")].map(({ list }) => list.dataset.picked ?? null),
        );
      const chosen = [];
      // Once its list is back, the row stands one row further down, and another row's element stands where it was.
      const addOnTop = () => rig.page.evaluate(() => document.querySelectorAll("row-list")[1].list.insertRow("Added"));
      const inSecond = (rows) => rows.filter(({ text }) => text.startsWith("Second ")).at(-1);

      const outcomes = await act(
        rig,
        onScrolledRow((query) => afterCapture(addOnTop, press(query)), chosen, inSecond),
      );

      const [row] = chosen;
      // A loaded machine may keep the check from being made in time: then nothing is pressed.
      if (outcomes.length === 1 && checkRanOutOfTime(row.text).test(outcomes[0])) {
        t.diagnostic(`the check of the row ran out of time: ${outcomes[0]}`);
        assert.deepEqual(await pickedInEach(), [null, null]);
        return true;
      }
      assertOutcomes(outcomes, [pressed(row)]);
      assert.deepEqual(await pickedInEach(), [null, row.text]);
      return false;
    }));
}
