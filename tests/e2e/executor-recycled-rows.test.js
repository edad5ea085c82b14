// Actions on rows of a list that recycles its row elements as it scrolls: the row acted on is the row perceived, or the
// action fails and says so.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage } from "../../harness/testing/index.js";
import { act, afterCapture, assertOutcomes } from "./actions.js";

const list = (options = {}) => `
  <div id="grid"></div>
  <script src="/recycling-list.js"></script>
  <script>mountRecyclingList(grid, ${JSON.stringify({ count: 1000, ...options })})</script>`;

const picked = (page) => page.locator("#grid").evaluate((grid) => grid.dataset.picked ?? null);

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
  test(`a row that only the scroll through a list rendering ${name} showed is the row clicked`, async (t) => {
    const rig = await openPage(t, list(options));
    const chosen = [];

    const outcomes = await act(rig, onScrolledRow(click, chosen));

    const [{ text }] = chosen;
    assertOutcomes(outcomes, [new RegExp(`^ok: Clicked "${text}" at `)]);
    assert.equal(await picked(rig.page), text);
  });

  test(`a row gone from a list rendering ${name} when it is scrolled back is not acted on`, async (t) => {
    const rig = await openPage(t, list(options));
    const chosen = [];
    const removeChosen = () => rig.page.evaluate((text) => window.grid.removeRow(text), chosen[0].text);

    const outcomes = await act(
      rig,
      onScrolledRow((query) => afterCapture(removeChosen, click(query)), chosen),
    );

    const { text } = chosen[0];
    assertOutcomes(outcomes, [
      new RegExp(
        `^failed: Execution error: target changed: with its scrolled container back where "${text}" was found, it reads "Row \\d+"$`,
      ),
    ]);
    assert.equal(await picked(rig.page), null);
  });
}

test("a row that two rows of the list answer to once it is scrolled back is not acted on", async (t) => {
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

  const { text } = chosen[0];
  assertOutcomes(outcomes, [
    new RegExp(`^failed: Execution error: target changed: .* "${text}" was found, it reads "Row \\d+"$`),
  ]);
  assert.equal(await picked(rig.page), null);
});

test("a row described where its list shows it at the recorded offset is clicked there", async (t) => {
  const rig = await openPage(t, list());
  const chosen = [];

  const outcomes = await act(rig, onScrolledRow(click, chosen));

  const [{ text, y, discoveryContainerScrollTop }] = chosen;
  assert.equal(await picked(rig.page), text);
  assertOutcomes(outcomes, [new RegExp(`^ok: Clicked "${text}" at \\(\\d+,${y}\\) \\+offset\\(\\d+,\\d+\\)$`)]);
  const top = Number(text.slice("Row ".length)) * 30 - discoveryContainerScrollTop;
  assert.equal(y, top + 8, "the row is described where the list shows it at that offset");
});

test("rows clicked one after the other in one batch are each the row perceived", async (t) => {
  const rig = await openPage(t, list());
  const chosen = [];
  const nth = (index) => (rows) => rows.at(index);

  const outcomes = await act(rig, (request) => [
    onScrolledRow(click, chosen, nth(-1))(request),
    onScrolledRow(click, chosen, nth(0))(request),
  ]);

  assertOutcomes(
    outcomes,
    chosen.map(({ text }) => new RegExp(`^ok: Clicked "${text}" at`)),
  );
  assert.notEqual(chosen[0].text, chosen[1].text);
  assert.equal(await picked(rig.page), chosen[1].text);
});
