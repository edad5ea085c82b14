// Actions on pages of web-component libraries, whose controls, popups and scrollers stand in shadow roots: a select's
// menu of 500 options, a menu anchored to a button, a picker's popover, a table that renders only the rows in view,
// a select's alert and popover, a date picker, and a content pane whose scroller stands in its own shadow root. Each
// action is checked by what the page heard: the option, item, day or row's control pressed is the one perceived.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, done, openPage, typeText } from "../../harness/testing/index.js";
import { assertOutcomes, recordedOutcomes } from "./actions.js";

const isReady = () => "ready" in document.documentElement.dataset;

async function openLibraryPage(t, location) {
  const rig = await openPage(t, location);
  await rig.page.waitForFunction(isReady);
  return rig;
}

const pageState = (page) => page.evaluate(() => window.state);

/** A perception of a popup of 500 options takes long on a loaded machine: a run of a few of them is given the time. */
const RUN_TIMEOUT_MS = 600_000;

/** Runs the agent on `decisions` and a closing "done"; resolves with the outcomes that the service was told. */
async function act({ run, service, host, assertHeld }, ...decisions) {
  const held = host.held();
  const result = await run([...decisions, done()], { timeout: RUN_TIMEOUT_MS });
  assert.equal(result.ok, true, JSON.stringify(result));
  await assertHeld(held);
  return recordedOutcomes(service);
}

/** The one perceived record that `isRecord` picks, found with its container scrolled down. */
function scrolledRecord(elements, isRecord, what) {
  const found = elements.filter((element) => isRecord(element) && element.discoveryContainerScrollTop > 0);
  assert.equal(found.length, 1, `the capture saw ${what} once, with its container scrolled`);
  return found[0];
}

/**
 * The perceived control `tag` (reading `text` where that is given) of the last row whose record reads as `row` matches
 * and that the capture saw with its container scrolled; the row is the element `rowDepth` levels above that record.
 * Keeps the name of the row in `chosen`, whose rows it passes over.
 */
function rowControl(elements, { row, tag, text, rowDepth = 1 }, chosen) {
  const scrolled = (element) => element.discoveryContainerScrollTop > 0;
  const controlOf = (record) => {
    const rowPath = record.path.split(">").slice(0, -rowDepth).join(">");
    return elements.find(
      (element) =>
        scrolled(element) &&
        element.tag === tag &&
        (text === undefined || element.text === text) &&
        element.path.startsWith(`${rowPath}>`),
    );
  };
  const named = elements.filter(
    (element) => scrolled(element) && row.test(element.text) && !chosen.includes(element.text) && controlOf(element),
  );
  const record = named.at(-1);
  assert.ok(record, `the capture saw the ${tag} "${text ?? ""}" of a row with its container scrolled`);
  chosen.push(record.text);
  return controlOf(record);
}

/** A click on the record that `query` picks among those of the perception that the decision is made on. */
const clickOn = (query) => (request) => {
  const record = query(request.perception.elements);
  return click((element) => element === record)(request);
};

/** Fewer people than the page's own default: the actions need only rows beyond the first view. */
const MATERIAL_PAGE = "/material-web.html?people=120";

test("a far option of a select's menu of 500 is the one chosen", async (t) => {
  const rig = await openLibraryPage(t, MATERIAL_PAGE);

  const outcomes = await act(
    rig,
    click({ tag: "md-outlined-field" }),
    clickOn((elements) =>
      scrolledRecord(elements, (e) => e.tag === "md-select-option" && e.text === "Country 450", "Country 450"),
    ),
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Clicked/]);
  assert.deepEqual(await pageState(rig.page), { select: ["Country 450"], menu: [], pressed: [], street: "" });
});

test("an item of a menu anchored to a button, a far person's button in a list and a text field are those perceived", async (t) => {
  const rig = await openLibraryPage(t, MATERIAL_PAGE);
  const chosen = [];

  const outcomes = await act(
    rig,
    click("Actions"),
    click({ tag: "md-menu-item", text: "Archive" }),
    clickOn((elements) => rowControl(elements, { row: /^Person \d+$/, tag: "button", text: "Open" }, chosen)),
    typeText("Street", "221B Baker Street"),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Actions"/,
    /^ok: Clicked/,
    /^ok: Clicked/,
    /^ok: Typed "221B Baker Street"/,
  ]);
  assert.deepEqual(await pageState(rig.page), {
    select: [],
    menu: ["Archive"],
    pressed: [`${chosen[0]}: open`],
    street: "221B Baker Street",
  });
});

test("a far item of a picker's popover, an action menu's item and a far order's controls in a virtualised table are those perceived", async (t) => {
  const rig = await openLibraryPage(t, "/spectrum.html");
  const chosen = [];

  const outcomes = await act(
    rig,
    click({ tag: "sp-picker" }),
    clickOn((elements) =>
      scrolledRecord(elements, (e) => e.tag === "sp-menu-item" && e.text === "City 420", "City 420"),
    ),
    click({ tag: "sp-action-menu" }),
    click({ tag: "sp-menu-item", text: "Share" }),
    clickOn((elements) => rowControl(elements, { row: /^Order \d+$/, tag: "button", text: "Open" }, chosen)),
    clickOn((elements) => rowControl(elements, { row: /^Order \d+$/, tag: "input" }, chosen)),
  );

  assertOutcomes(outcomes, Array(6).fill(/^ok: Clicked/));
  assert.deepEqual(await pageState(rig.page), {
    picker: ["City 420"],
    menu: ["Share"],
    pressed: [`${chosen[0]}: open`],
    // The table selects a row on a click anywhere in it, as on its Open.
    selected: [chosen[0], chosen[1]],
  });
});

/** Fewer contacts than the page's own default: the actions need only rows beyond the first view. */
const IONIC_PAGE = "/ionic.html?contacts=120";

test("a far option of a select's alert and an option of a select's popover are those chosen", async (t) => {
  const rig = await openLibraryPage(t, IONIC_PAGE);

  const outcomes = await act(
    rig,
    click({ tag: "ion-select", id: "city" }),
    clickOn((elements) => scrolledRecord(elements, (e) => e.tag === "button" && e.text === "City 300", "City 300")),
    click({ tag: "button", text: "OK" }),
    click({ tag: "ion-select", id: "size" }),
    click({ tag: "ion-item", text: "Large" }),
  );

  assertOutcomes(outcomes, Array(5).fill(/^ok: Clicked/));
  const { city, size } = await pageState(rig.page);
  assert.deepEqual({ city, size }, { city: ["City 300"], size: ["Large"] });
});

const MONTHS = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
];

test("a day of a date picker and a far contact's controls in a content pane that scrolls in its shadow root are those perceived", async (t) => {
  const rig = await openLibraryPage(t, IONIC_PAGE);
  const chosen = [];
  // The calendar turns its month as it is scrolled sideways, as the scan's sweep does: the day is the 20th of the month
  // that it shows once perceived.
  const day = (elements) => {
    const found = elements.filter(({ tag, attrs }) => tag === "button" && / 20$/.test(attrs?.["aria-label"] ?? ""));
    assert.equal(found.length, 1, "the capture saw one 20th of a month");
    chosen.push(found[0].attrs["aria-label"]);
    return found[0];
  };

  const outcomes = await act(
    rig,
    clickOn(day),
    clickOn((elements) => rowControl(elements, { row: /^Contact \d+$/, tag: "button", text: "Call" }, chosen)),
    clickOn((elements) => rowControl(elements, { row: /^Contact \d+$/, tag: "ion-checkbox" }, chosen)),
  );

  assertOutcomes(outcomes, Array(3).fill(/^ok: Clicked/));
  const month = MONTHS.findIndex((name) => chosen[0].includes(` ${name} `)) + 1;
  const { date, called, checked } = await pageState(rig.page);
  assert.deepEqual(
    { date, called, checked },
    { date: [`2026-${String(month).padStart(2, "0")}-20`], called: [chosen[1]], checked: [`${chosen[2]}: true`] },
  );
});
