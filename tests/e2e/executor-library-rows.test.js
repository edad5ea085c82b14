// Actions on the rows of widget libraries that render only the rows in view: a React list keyed by id and a React grid
// keyed by index, and a grid with a pinned column, a row selector and cell editors. The control pressed, and the field
// that takes the keys, are those of the row perceived, also where the capture found it with the view scrolled elsewhere;
// where that row is gone, the action fails and presses nothing else.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, typeText } from "../../harness/testing/index.js";
import { act, afterCapture, assertOutcomes, changePage } from "./actions.js";

/** Fewer rows than the page's own default, so that each perception takes less time; thousands still for the list. */
const REACT_PAGE = "/react-window.html?tasks=1000&people=300";
const isReady = () => "ready" in document.documentElement.dataset;

/** Opens a library page once it has rendered. */
async function openLibraryPage(t, location) {
  const rig = await openPage(t, location);
  await rig.page.waitForFunction(isReady);
  return rig;
}

/**
 * The perceived control `tag` (reading `text` when that is given) of the row that shows `row`, found with its
 * container scrolled unless `atRest`, whose path runs through `within`: the row is the element `rowDepth` levels above
 * the record that reads `row`.
 */
function scrolledControl(elements, { row, tag, text, within = "", rowDepth = 1, atRest = false }) {
  const rowPathOf = (path) => path.split(">").slice(0, -rowDepth).join(">");
  const rows = elements.filter((element) => element.text === row).map(({ path }) => rowPathOf(path));
  const control = elements.find(
    (element) =>
      element.tag === tag &&
      (text === undefined || element.text === text) &&
      (atRest ? !element.discoveryContainerSelector : element.discoveryContainerScrollTop > 0) &&
      element.path.includes(within) &&
      rows.some((path) => element.path.startsWith(`${path}>`)),
  );
  const where = atRest ? "at rest" : "with its list scrolled";
  assert.ok(control, `the capture saw the ${tag} "${text ?? ""}" of "${row}" ${where}`);
  return control;
}

const chosen = (query) => (request) => {
  const control = query(request.perception.elements);
  return (element) => element === control;
};
/** An action on the control that `query` picks among the records of the perception that the decision is made on. */
const on =
  (make, query, ...rest) =>
  (request) =>
    make(chosen(query)(request), ...rest)(request);

const appState = (page) =>
  page.evaluate(() => ({ pressed: [...window.app.pressed], tasks: window.app.tasks, people: window.app.people }));

test("a far task's Star, checkbox and note, found only with the React list scrolled, are the task's own", async (t) => {
  const rig = await openLibraryPage(t, REACT_PAGE);
  const task = { row: "Task 14", within: "main[1]>div[1]>" };

  const outcomes = await act(rig, [
    on(click, (elements) => scrolledControl(elements, { ...task, tag: "button", text: "Star" })),
    on(click, (elements) => scrolledControl(elements, { ...task, tag: "input", text: "on" })),
    on(typeText, (elements) => scrolledControl(elements, { ...task, tag: "input", text: "" }), "Call back"),
  ]);

  assertOutcomes(outcomes, [/^ok: Clicked "Star" at /, /^ok: Clicked/, /^ok: Typed "Call back" into /]);
  const { pressed, tasks } = await appState(rig.page);
  assert.deepEqual(pressed, ["Task 14: star", "Task 14: done"]);
  assert.deepEqual(tasks[14], { id: 14, title: "Task 14", done: true, note: "Call back" });
  assert.deepEqual(
    tasks.filter(({ done, note }) => done || note).map(({ title }) => title),
    ["Task 14"],
  );
});

test("a person's controls and the role editor that a click opens, found with the React grid scrolled down, are the person's own", async (t) => {
  const rig = await openLibraryPage(t, REACT_PAGE);
  const person = { row: "Person 14", within: "main[1]>div[2]>" };
  const roleCell = (elements) =>
    elements.find(({ text, discoveryContainerScrollTop }) => text === "Role 14" && discoveryContainerScrollTop > 0);

  const outcomes = await act(rig, [
    on(click, (elements) => scrolledControl(elements, { ...person, tag: "input", text: "on" })),
    on(click, (elements) => scrolledControl(elements, { ...person, tag: "button", text: "Edit" })),
    on(typeText, (elements) => scrolledControl(elements, { ...person, tag: "input", text: "" }), "Ace"),
    on(typeText, roleCell, "Lead"),
    click("People"),
  ]);

  assertOutcomes(outcomes, [
    /^ok: Clicked/,
    /^ok: Clicked "Edit" at /,
    /^ok: Typed "Ace" into /,
    /^ok: Typed "Lead" into "Role 14"/,
    /^ok: Clicked "People"/,
  ]);
  const { pressed, people } = await appState(rig.page);
  assert.deepEqual(pressed, ["Person 14: active", "Person 14: edit"]);
  assert.deepEqual(people[14], { name: "Person 14", active: true, nickname: "Ace", role: "Lead" });
  assert.equal(people.filter(({ active, nickname }) => active || nickname).length, 1);
});

// The list keys its rows by id, so the node of the task removed goes with it and the next task's takes its index; the
// grid keys its rows by index, so the node of the person's row shows the person before once one is put above.
for (const { name, query, change, alsoRight } of [
  {
    name: "a task that the React list has removed since",
    query: (elements) =>
      scrolledControl(elements, { row: "Task 14", within: "main[1]>div[1]>", tag: "button", text: "Star" }),
    change: () => window.app.removeTask(14),
  },
  {
    name: "a person whom the React grid shows a row further down since",
    query: (elements) =>
      scrolledControl(elements, { row: "Person 14", within: "main[1]>div[2]>", tag: "button", text: "Edit" }),
    change: () => window.app.insertPerson(0, "Person new"),
    alsoRight: ["Person 14: edit"],
  },
]) {
  test(`a control of ${name} is not pressed on another row`, async (t) => {
    const rig = await openLibraryPage(t, REACT_PAGE);
    const changed = () => changePage(rig.page, change);

    const outcomes = await act(rig, afterCapture(changed, on(click, query)));

    const { pressed } = await appState(rig.page);
    if (alsoRight && outcomes[0]?.startsWith("ok: ")) {
      assert.deepEqual(pressed, alsoRight);
    } else {
      assertOutcomes(outcomes, [/^failed: /]);
      assert.deepEqual(pressed, []);
    }
    t.diagnostic(outcomes[0]);
  });
}

/** The grid with its rows from `firstRow` on shown at its top. */
const slickGrid = (firstRow) => `/slickgrid.html?rows=400&firstRow=${firstRow}`;
const gridRecord = (page) =>
  page.evaluate(() => ({
    pressed: window.record.pressed,
    edits: window.record.edits,
    selected: window.record.selected(),
  }));
const gridRow = (row, tag, text) => (elements) =>
  scrolledControl(elements, { row, tag, text, rowDepth: 2, atRest: true });
const gridCell = (text) => (elements) =>
  elements.find((element) => element.text === text && element.attrs?.role === "gridcell");

test("an Open among alike ones, a row's selector and the cell editors that a click opens, in one decision, are those of the grid row perceived", async (t) => {
  const rig = await openLibraryPage(t, slickGrid(150));

  // The grid renders a row anew once an edit of it is committed, so the row reads otherwise for the edit after it.
  const outcomes = await act(rig, [
    on(click, gridRow("Item 154", "button", "Open")),
    on(click, gridRow("Item 154", "input")),
    on(typeText, gridCell("Owner 6"), "Zed\n"),
    on(typeText, gridCell("11"), "21\n"),
  ]);

  assertOutcomes(outcomes, [
    /^ok: Clicked "Open" at /,
    /^ok: Clicked/,
    /^ok: Typed "Zed\n" into "Owner 6"/,
    /^ok: Typed "21\n" into "11"/,
  ]);
  assert.deepEqual(await gridRecord(rig.page), {
    pressed: ["Item 154: Open"],
    edits: ["Item 154: owner = Zed", "Item 154: effort = 21"],
    selected: ["Item 154"],
  });
});

// The grid places a row's node by the row's index: once an item is put above, or one is removed, the node perceived
// for an item shows another.
for (const { name, change, alsoRight } of [
  {
    name: "put a row further down",
    change: "items.unshift({ ...items[0], id: -1, title: 'Item new' })",
    alsoRight: ["Item 154: Open"],
  },
  { name: "removed", change: "items.splice(154, 1)" },
]) {
  test(`an Open of a grid row that the grid has ${name} since is not pressed on another row`, async (t) => {
    const rig = await openLibraryPage(t, slickGrid(150));
    const changed = () =>
      rig.page.evaluate((change) => {
        new Function("items", change)(window.grid.getData());
        window.grid.invalidate();
      }, change);

    const outcomes = await act(rig, afterCapture(changed, on(click, gridRow("Item 154", "button", "Open"))));

    t.diagnostic(outcomes[0]);
    const { pressed } = await gridRecord(rig.page);
    if (alsoRight && outcomes[0]?.startsWith("ok: ")) {
      assert.deepEqual(pressed, alsoRight);
    } else {
      assertOutcomes(outcomes, [/^failed: /]);
      assert.deepEqual(pressed, []);
    }
  });
}

// A row selected by a click on it, with a field across its middle: the press on the row lands on the row's own text,
// not in the field, which takes only the keys meant for it.
test("a row that holds a field across its middle is selected by a click on it, and its field takes the keys", async (t) => {
  const rig = await openPage(
    t,
    `<div id="people"></div><script src="/field-rows.js"></script><script>mountFieldRows(people)</script>`,
  );

  const outcomes = await act(
    rig,
    click({ role: "row", text: "Grace" }),
    typeText({ tag: "input", "aria-label": "Note for Alan" }, "Enigma"),
  );

  assertOutcomes(outcomes, [/^ok: Clicked "Grace"/, /^ok: Typed "Enigma" into "Note for Alan"/]);
  const state = await rig.page.evaluate(() => {
    const { selected, notes } = document.getElementById("people");
    return { selected, notes };
  });
  assert.deepEqual(state, { selected: ["Grace"], notes: { Alan: "Enigma" } });
});

test("a React Aria grid list's row that holds a note field is selected by a click on it", async (t) => {
  const rig = await openLibraryPage(t, "/react-aria.html?view=gridlist");

  const outcomes = await act(rig, click({ role: "row", text: "Person 002" }));

  assertOutcomes(outcomes, [/^ok: Clicked "Person 002"/]);
  assert.deepEqual(await rig.page.evaluate(() => window.state.gridlist), ["Person 002"]);
});
