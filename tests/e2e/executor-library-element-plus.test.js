// Actions on Element Plus as a new user takes them: options of a virtualised select, found with its list scrolled or
// once it is scrolled to its end, and one typed for in a filterable select; a far row's button, note field and status
// edited in place in a virtualised table, also in a dialog and resting far down; a tree node's arrow and rows; a
// cascader's option, a day of a date picker, the items of two dropdown menus and an autocomplete's suggestion. Each is
// checked by what the page took from it, also where the page moved the item perceived before the action.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, scrollViewport, typeText } from "../../harness/testing/index.js";
import { act, afterCapture, assertOutcomes, changePage } from "./actions.js";

const isReady = () => "ready" in document.documentElement.dataset;

async function openView(t, query) {
  const rig = await openPage(t, `/element-plus.html?${query}`);
  await rig.page.waitForFunction(isReady);
  return rig;
}

const pageState = (page) => page.evaluate(() => JSON.parse(JSON.stringify(window.state)));

/**
 * The perceived button `text` in the table's row of `row`, which the row's first cell names in its title. The row's
 * own element, which its cells cover, need not be perceived.
 */
const rowButton = (row, text) => (request) => {
  const { elements } = request.perception;
  const rowPaths = elements
    .filter((element) => element.attrs?.title === row)
    .map(({ path }) => path.split(">").slice(0, -2).join(">"));
  const control = elements.find(
    (element) =>
      element.tag === "button" && element.text === text && rowPaths.some((path) => element.path.startsWith(`${path}>`)),
  );
  assert.ok(control, `the capture saw "${text}" of "${row}"`);
  return control;
};
const on =
  (make, query, ...rest) =>
  (request) => {
    const control = query(request);
    return make((element) => element === control, ...rest)(request);
  };

/** The perceived record reading `text` that the capture found with its container scrolled. */
const foundScrolled = (text) => (element) => element.text === text && element.discoveryContainerScrollTop > 0;

test("an option that the capture found with the open virtualised select scrolled is chosen, and one typed for in the filterable select", async (t) => {
  const rig = await openView(t, "view=select&open=city");

  const outcomes = await act(
    rig,
    click(foundScrolled("City 013")),
    typeText({ tag: "input", text: "Team" }, "Team 333"),
    click({ tag: "li", text: "Team 333" }),
  );

  assertOutcomes(outcomes, [/^ok: Clicked "City 013"/, /^ok: Typed "Team 333"/, /^ok: Clicked "Team 333"/]);
  const { city, team } = await pageState(rig.page);
  assert.deepEqual({ city, team }, { city: ["City 013"], team: ["c333"] });
});

test("the last option of the open virtualised select, once its list is scrolled to the end, is chosen", async (t) => {
  const rig = await openView(t, "view=select&open=city");

  const outcomes = await act(
    rig,
    scrollViewport("down", "end", {
      container: (element) => element.attrs?.class === "el-vl__window el-select-dropdown__list",
    }),
    click({ text: "City 499" }),
  );

  assertOutcomes(outcomes, [/^ok: /, /^ok: Clicked "City 499"/]);
  assert.deepEqual((await pageState(rig.page)).city, ["City 499"]);
});

/** The pane of the table's rows, which hides its overflow and follows the wheel by its own listener. */
const tableBody = (element) => element.selector === "div.el-vl__wrapper > div:nth-of-type(1)";

test("a far row's Ship button and note field in the virtualised table, once it is scrolled down, are that row's own", async (t) => {
  const rig = await openView(t, "view=table");
  let row;
  /** The Ship button of the first row on show past the first page, noted as `row`. */
  const farShip = (request) => {
    const { elements } = request.perception;
    row = elements.find(({ attrs }) => /^Order \d{4}$/.test(attrs?.title ?? "") && Number(attrs.title.slice(6)) > 10)
      ?.attrs.title;
    assert.ok(row, `the capture saw a row past the first page: ${JSON.stringify(request.perception.state.recorded)}`);
    return rowButton(row, "Ship")(request);
  };

  const outcomes = await act(
    rig,
    scrollViewport("down", "page", { container: tableBody }),
    scrollViewport("down", "page", { container: tableBody }),
    [on(click, farShip), (request) => typeText({ tag: "input", placeholder: `Note for ${row}` }, "Fragile")(request)],
  );

  assertOutcomes(outcomes, [/^ok: /, /^ok: /, /^ok: Clicked "Ship"/, /^ok: Typed "Fragile"/]);
  const { pressed, notes } = await pageState(rig.page);
  assert.deepEqual({ pressed, notes }, { pressed: [`Ship ${row}`], notes: { [row]: "Fragile" } });
});

/** The perceived arrow that opens and closes the tree node keyed `key`. */
const toggleOf = (key) => (element) => element.tag === "i" && element.selector.startsWith(`div[data-key="${key}"] >`);

for (const [place, view, row] of [
  ["resting at its 500th row", "view=table&at=500", "Order 0503"],
  ["in an open dialog", "view=dialog", "Order 0002"],
]) {
  test(`a row's Ship button and note field in the virtualised table ${place} are that row's own`, async (t) => {
    const rig = await openView(t, view);

    const outcomes = await act(rig, [
      on(click, rowButton(row, "Ship")),
      typeText({ tag: "input", placeholder: `Note for ${row}` }, "Fragile"),
    ]);

    assertOutcomes(outcomes, [/^ok: Clicked "Ship"/, /^ok: Typed "Fragile"/]);
    const { pressed, notes } = await pageState(rig.page);
    assert.deepEqual({ pressed, notes }, { pressed: [`Ship ${row}`], notes: { [row]: "Fragile" } });
  });
}

test("keys typed into a far row's status land in the field that a click on it put in its place", async (t) => {
  const rig = await openView(t, "view=table");

  const outcomes = await act(
    rig,
    scrollViewport("down", "page", { container: tableBody }),
    typeText({ text: "Status 0009" }, "Held"),
  );

  assertOutcomes(outcomes, [/^ok: /, /^ok: Typed "Held" into "Status 0009"/]);
  assert.deepEqual((await pageState(rig.page)).statuses, { "Order 0009": "Held" });
});

test("a tree node's arrow opens it alone, and a town in it and a region found with the tree scrolled are clicked", async (t) => {
  const rig = await openView(t, "view=tree");

  const outcomes = await act(
    rig,
    click(toggleOf("r001")),
    click({ text: "Town 001-7" }),
    click(foundScrolled("Region 022")),
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Clicked "Town 001-7"/, /^ok: Clicked "Region 022"/]);
  // A click on a node's row opens it, or only selects a town, which has nothing to open.
  assert.deepEqual((await pageState(rig.page)).tree, [
    "expand Region 001",
    "click Town 001-7",
    "expand Town 001-7",
    "click Region 022",
    "expand Region 022",
  ]);
});

test("a cascader's option far down its second column, a day, a menu item and a suggestion are chosen", async (t) => {
  const rig = await openView(t, "view=pickers");

  const outcomes = await act(
    rig,
    click({ text: "Pick a place" }),
    click({ text: "South" }),
    click({ text: "South 27" }),
    click({ text: "Pick a day" }),
    click({ text: "17" }),
    click({ text: "Actions" }),
    click({ text: "Archive" }),
    click({ text: "More" }),
    click({ text: "Print" }),
    typeText({ tag: "input", placeholder: "Type a fruit" }, "Bl"),
    click({ text: "Blueberry" }),
  );

  assert.equal(outcomes.filter((outcome) => outcome.startsWith("ok: ")).length, 11, outcomes.join("\n"));
  const { place, date, menu, fruit } = await pageState(rig.page);
  assert.deepEqual(
    { place, date, menu, fruit },
    {
      place: ["south/south-27"],
      date: ["2026-06-17"],
      menu: ["Archive", "Print"],
      fruit: ["Blueberry"],
    },
  );
});

// What the page changes between the capture and the action moves the item perceived to another place, and puts
// another item where it stood: the action presses that item where it stands now, or fails and presses nothing.
for (const [name, press, view, change, key, right] of [
  [
    "an option found with the select scrolled, once the options above it are one fewer",
    click(foundScrolled("City 013")),
    "view=select&open=city",
    () => window.app.dropCity(0),
    "city",
    ["City 013"],
  ],
  [
    "a row's Ship button, once an order is put above it",
    on(click, rowButton("Order 0003", "Ship")),
    "view=table",
    () => window.app.insertOrder(0, "Order new"),
    "pressed",
    ["Ship Order 0003"],
  ],
  [
    "a town, once the region open above it is closed",
    click({ text: "Town 002-1" }),
    "view=tree",
    () => window.app.showRegions(["r002"]),
    "tree",
    ["click Town 002-1", "expand Town 002-1"],
  ],
]) {
  test(`${name} is pressed where it stands now or not at all`, async (t) => {
    const rig = await openView(t, view);
    const changed = () => changePage(rig.page, change);

    const outcomes = await act(rig, afterCapture(changed, press));

    const done = (await pageState(rig.page))[key];
    if (outcomes[0]?.startsWith("ok: ")) assert.deepEqual(done, right);
    else assert.deepEqual(done, []);
    t.diagnostic(outcomes[0]);
  });
}
