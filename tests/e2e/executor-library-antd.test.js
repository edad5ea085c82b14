// Actions on Ant Design's widgets as a new user would take them: each list of theirs renders only the items in view
// and scrolls by its own handling of the wheel. The option, row control, tree toggle, menu item or day pressed is the
// one perceived, and its effect is read in the page.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, scrollViewport, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

/** Opens a view of the page once it has rendered. */
async function openAntd(t, query) {
  const rig = await openPage(t, `/antd.html?${query}`);
  await rig.page.waitForFunction(() => "ready" in document.documentElement.dataset);
  return rig;
}

const state = (page) => page.evaluate(() => window.state);
const hasClass = (element, name) => (element.attrs?.class ?? "").split(/\s+/).includes(name);
const withClass = (name) => (element) => hasClass(element, name);
/**
 * The perceived element of class `name` whose ancestor `depth` levels up, the row, holds a record that reads `text`.
 */
const inRowOf =
  (name, text, depth = 1) =>
  (request) => {
    const { elements } = request.perception;
    const labels = elements.filter((element) => element.text === text).map(({ path }) => path);
    const rowOf = (path) => path.split(">").slice(0, -depth).join(">");
    return (element) => hasClass(element, name) && labels.some((path) => path.startsWith(`${rowOf(element.path)}>`));
  };
/** Picks a target among the records of the perception that the decision is made on. */
const on =
  (make, pick, ...rest) =>
  (request) =>
    make(pick(request), ...rest)(request);

test("a select has a city far down its virtual list chosen once it is scrolled, and one that its search found", async (t) => {
  const rig = await openAntd(t, "view=select");
  const combo = { tag: "input", role: "combobox" };
  const list = withClass("ant-select-dropdown");
  // The furthest option that the list shows once scrolled, which the page decides.
  let far;
  const furthest = (request) => {
    const options = request.perception.elements.filter((element) => hasClass(element, "ant-select-item-option"));
    far = options
      .map(({ text }) => text)
      .sort()
      .at(-1);
    return { text: far };
  };

  const outcomes = await act(
    rig,
    click(combo),
    scrollViewport("down", "page", { container: list }),
    scrollViewport("down", "page", { container: list }),
    (request) => click(furthest(request))(request),
    typeText(combo, "City 42"),
    // The list keeps its offset as it filters, so the first cities that match stand above its top.
    scrollViewport("up", "page", { container: list }),
    click("City 420"),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "City"/,
    /^ok: Scrolled container /,
    /^ok: Scrolled container /,
    /^ok: Clicked "City 0[12]\d"/,
    // The select asks the browser for a new password in its search field, to keep autofill away: what is typed into a
    // field marked so is not quoted.
    /^ok: Typed 7 characters into "City"/,
    /^ok: Scrolled container /,
    /^ok: Clicked "City 420"/,
  ]);
  assert.deepEqual((await state(rig.page)).city, [far, "City 420"]);
});

test("a far row's Delete and note field, shown by scrolling the virtual table, are the row's own", async (t) => {
  const rig = await openAntd(t, "view=table");
  const body = withClass("ant-spin-container");
  const row = "Order 016";

  const outcomes = await act(
    rig,
    scrollViewport("down", "page", { container: body }),
    scrollViewport("down", "page", { container: body }),
    [on(click, inRowOf("ant-btn-dangerous", row, 3)), on(typeText, inRowOf("ant-input", row, 2), "Call back")],
  );

  assertOutcomes(outcomes, [
    /^ok: Scrolled container /,
    /^ok: Scrolled container /,
    /^ok: Clicked "Delete"/,
    /^ok: Typed "Call back" into /,
  ]);
  const { pressed, notes } = await state(rig.page);
  assert.deepEqual(pressed, [`${row}: delete`]);
  assert.deepEqual(notes, { [row]: "Call back" });
});

test("a tree's toggles close one region and open another, and an office of the region opened is selected", async (t) => {
  const rig = await openAntd(t, "view=tree");

  const outcomes = await act(
    rig,
    on(click, inRowOf("ant-tree-switcher", "Region 000")),
    on(click, inRowOf("ant-tree-switcher", "Region 002")),
    click("Office 002.003"),
  );

  assertOutcomes(outcomes, [/^ok: Clicked /, /^ok: Clicked /, /^ok: Clicked "Office 002.003"/]);
  assert.deepEqual((await state(rig.page)).tree, [
    "Region 000: closed",
    "Region 002: open",
    "Office 002.003: selected",
  ]);
});

test("a tree select, a cascader and a date picker each take the item pressed in the popup that a click opened", async (t) => {
  const rig = await openAntd(t, "view=pickers");

  const outcomes = await act(
    rig,
    click({ tag: "input", "aria-label": "Office" }),
    click("Office 000.003"),
    click({ tag: "input", "aria-label": "Place" }),
    click("Country 003"),
    click("Town 003.004"),
    click({ tag: "input", "aria-label": "Due date" }),
    click({ tag: "td", title: /-15$/ }),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Office"/,
    /^ok: Clicked "Office 000.003"/,
    /^ok: Clicked "Place"/,
    /^ok: Clicked "Country 003"/,
    /^ok: Clicked "Town 003.004"/,
    /^ok: Clicked "Due date"/,
    /^ok: Clicked /,
  ]);
  const { office, place, date } = await state(rig.page);
  assert.deepEqual({ office, place }, { office: ["office-0-3"], place: ["country-3/town-3-4"] });
  assert.match(date.join(), /^\d{4}-\d{2}-15$/);
});

test("a cascader's country far down its column, found with the column scrolled, is the one pressed", async (t) => {
  const rig = await openAntd(t, "view=pickers&open=place");
  const far = (element) => element.text === "Country 025" && element.discoveryContainerScrollTop > 0;

  const outcomes = await act(rig, click(far), click("Town 025.001"));

  assertOutcomes(outcomes, [/^ok: Clicked "Country 025"/, /^ok: Clicked "Town 025.001"/]);
  assert.deepEqual((await state(rig.page)).place, ["country-25/town-25-1"]);
});

test("a dropdown menu has an item chosen, and a dialog that a button opened is confirmed", async (t) => {
  const rig = await openAntd(t, "view=menus");

  const outcomes = await act(
    rig,
    click("Actions"),
    click({ role: "menuitem", text: "Archive" }),
    click("Open dialog"),
    click({ tag: "button", text: "OK" }),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Actions"/,
    /^ok: Clicked "Archive"/,
    /^ok: Clicked "Open dialog"/,
    /^ok: Clicked "OK"/,
  ]);
  assert.deepEqual((await state(rig.page)).actions, ["Archive", "dialog: ok"]);
});

// Decided on one perception, the second action of each batch finds its target gone by the time it is made: the office
// with its region closed, the day with the month turned. Nothing else is pressed in its place: not the day that reads
// the same in the month turned to, whether it stands elsewhere or in the very cell perceived, which the calendar keeps
// and gives the day of the new month.
const reusedDayCells = (year, month) => `<div id="calendar"></div><script src="/reused-day-cells.js"></script>
  <script>mountReusedDayCells(calendar, ${JSON.stringify({ year, month })})</script>`;
const nextMonth = click({ tag: "button", text: "Next month" });

for (const [name, location, first, second, effect] of [
  [
    "an office of a region that the batch's first click closed",
    "/antd.html?view=tree",
    on(click, inRowOf("ant-tree-switcher", "Region 000")),
    click("Office 000.004"),
    (page) => page.evaluate(() => window.state.tree.slice(1)),
  ],
  [
    "a day of a date picker's month that the batch's first click turned",
    "/antd.html?view=pickers&open=date",
    click({ tag: "button", class: /\bant-picker-header-next-btn\b/ }),
    click({ tag: "td", title: /-15$/ }),
    (page) => page.evaluate(() => window.state.date),
  ],
  [
    "a day whose cell shows another day's number once the month is turned, as the same day stands elsewhere",
    reusedDayCells(2027, 1),
    nextMonth,
    click({ tag: "td", title: "2027-01-15" }),
    (page) => page.evaluate(() => window.calendar.picked),
  ],
  [
    "a day whose cell shows the same number of the next month once the month is turned",
    reusedDayCells(2026, 2),
    nextMonth,
    click({ tag: "td", title: "2026-02-15" }),
    (page) => page.evaluate(() => window.calendar.picked),
  ],
]) {
  test(`${name} is not pressed on what took its place`, async (t) => {
    const rig = await openPage(t, location);
    await rig.page.waitForFunction(
      () => !document.getElementById("root") || "ready" in document.documentElement.dataset,
    );

    const outcomes = await act(rig, [first, second]);

    assert.match(outcomes[0], /^ok: Clicked /);
    assert.match(outcomes[1] ?? "failed: not made", /^failed: /);
    assert.deepEqual(await effect(rig.page), []);
  });
}
