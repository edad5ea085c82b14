// Actions on the popups of widget libraries, as a new user of each would make them: a combo box whose options are
// virtualised, list boxes and selects that open on the press and scroll in a box of their own, menus, a modal dialog
// over a long list, and a tree that opens a folder on a click. Each is checked by what the page heard.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

const isReady = () => "ready" in document.documentElement.dataset;
/** A record found only with its container scrolled away from rest. */
const scrolled = (text) => (record) => record.text === text && record.discoveryContainerScrollTop > 0;
const pageState = (page) => page.evaluate(() => window.state);

async function openLibraryPage(t, location) {
  const rig = await openPage(t, location);
  await rig.page.waitForFunction(isReady);
  return rig;
}

// The combo box keeps its active option scrolled into view as its virtualiser renders, so its far options are reached
// by what is typed.
test("a Headless UI combo box has a virtualised option chosen, and one that typing filtered", async (t) => {
  const rig = await openLibraryPage(t, "/headless-ui.html");

  const outcomes = await act(
    rig,
    click("Show cities"),
    click({ role: "option", text: "City 004" }),
    typeText({ tag: "input", role: "combobox" }, "City 42"),
    click({ role: "option", text: "City 421" }),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Show cities"/,
    /^ok: Clicked "City 004"/,
    /^ok: Typed "City 42" into "City/,
    /^ok: Clicked "City 421"/,
  ]);
  const { city, typed } = await pageState(rig.page);
  assert.deepEqual(city, ["City 004", "City 421"]);
  assert.equal(typed.at(-1), "City 42");
});

test("a Headless UI list box and menu, which open on the press, have a far option and an item chosen", async (t) => {
  const rig = await openLibraryPage(t, "/headless-ui.html");

  const outcomes = await act(
    rig,
    click({ tag: "button", text: "Colour 000" }),
    click(scrolled("Colour 300")),
    click({ tag: "button", text: "Actions" }),
    click({ role: "menuitem", text: "Archive" }),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Colour 000"/,
    /^ok: Clicked "Colour 300"/,
    /^ok: Clicked "Actions"/,
    /^ok: Clicked "Archive"/,
  ]);
  const { colour, menu } = await pageState(rig.page);
  assert.deepEqual({ colour, menu }, { colour: ["Colour 300"], menu: ["Archive"] });
});

test("a far person's checkbox in a Headless UI dialog's list is the one ticked", async (t) => {
  const rig = await openLibraryPage(t, "/headless-ui.html");
  const far = (record) =>
    record.tag === "input" && record.semantic_hints?.label === "Person 150" && record.discoveryContainerScrollTop > 0;

  const outcomes = await act(rig, click("Invite people"), click(far));

  assertOutcomes(outcomes, [/^ok: Clicked "Invite people"/, /^ok: Clicked/]);
  assert.deepEqual((await pageState(rig.page)).invited, ["Person 150: true"]);
});

test("Mantine's select and autocomplete have a far option chosen and a typed one, and its menu an item", async (t) => {
  const rig = await openLibraryPage(t, "/mantine.html");

  const outcomes = await act(
    rig,
    click({ tag: "input", placeholder: "Pick a country" }),
    click(scrolled("Country 300")),
    typeText({ tag: "input", placeholder: "Type a city" }, "City 42"),
    click({ role: "option", text: "City 421" }),
    click({ tag: "button", text: "Actions" }),
    click({ role: "menuitem", text: "Archive" }),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Country"/,
    /^ok: Clicked "Country 300"/,
    /^ok: Typed "City 42" into "City"/,
    /^ok: Clicked "City 421"/,
    /^ok: Clicked "Actions"/,
    /^ok: Clicked "Archive"/,
  ]);
  const { country, city, menu } = await pageState(rig.page);
  assert.deepEqual(
    { country, city: city.at(-1), menu },
    { country: ["Country 300"], city: "City 421", menu: ["Archive"] },
  );
});

test("a far folder of Mantine's tree, found with the tree scrolled, is the one opened, and shows its files", async (t) => {
  const rig = await openLibraryPage(t, "/mantine.html");
  const folder = (record) => scrolled("Folder 030")(record) && record.attrs?.role === "treeitem";

  const outcomes = await act(rig, click(folder), click({ text: "File 030-002" }));

  assertOutcomes(outcomes, [/^ok: Clicked "Folder 030/, /^ok: Clicked "File 030-002"/]);
  // A click on a node toggles it, a file too: each press landed on the node perceived.
  assert.deepEqual((await pageState(rig.page)).expanded, ["folder-30", "folder-30/file-2"]);
});

/** The option furthest down its list among those found only with the list scrolled, kept in `chosen`. */
const furthestScrolledOption = (chosen) => (request) => {
  const options = request.perception.elements.filter(
    (record) => record.attrs?.role === "option" && record.discoveryContainerScrollTop > 0,
  );
  const furthest = options.sort((a, b) => a.text.localeCompare(b.text)).at(-1);
  assert.ok(furthest, "the capture saw an option with the list scrolled");
  chosen.push(furthest.text);
  return click((record) => record === furthest)(request);
};

test("an option of Downshift's virtualised combo box found with its menu scrolled is chosen, and one that typing filtered", async (t) => {
  const rig = await openLibraryPage(t, "/downshift.html");
  const chosen = [];

  const outcomes = await act(
    rig,
    click("Show cities"),
    furthestScrolledOption(chosen),
    typeText({ tag: "input", role: "combobox" }, "City 07"),
    click({ role: "option", text: "City 0712" }),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Show cities"/,
    new RegExp(`^ok: Clicked "${chosen[0]}"`),
    /^ok: Typed "City 07" into "City/,
    /^ok: Clicked "City 0712"/,
  ]);
  assert.deepEqual((await pageState(rig.page)).city, [chosen[0], "City 0712"]);
});

// The menu renders the options in view in their order, each in the element at its place among them, so that past the
// first screen each option stands under a path that one nearer the top took at the same position of the window.
test(
  "an option far down Downshift's virtualised menu is perceived and chosen",
  {
    todo: "a position records one element under each path: past the first screen of the menu, each option stands under the path of one found nearer its top, and City 0150 is not perceived",
  },
  async (t) => {
    const rig = await openLibraryPage(t, "/downshift.html");

    const outcomes = await act(rig, click("Show cities"), click(scrolled("City 0150")));

    assertOutcomes(outcomes, [/^ok: Clicked "Show cities"/, /^ok: Clicked "City 0150"/]);
    assert.deepEqual((await pageState(rig.page)).city, ["City 0150"]);
  },
);
