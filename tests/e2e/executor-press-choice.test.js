// Widgets that choose on the press or the release, and take the chosen option off the page before any click, or open
// on the press and shield the page around what they open: the press that reached the option or the button landed,
// and says so; one that went elsewhere does not.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, scrollViewport, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

const option = (text) => ({ tag: "li", role: "option", text });
const values = (page, selector) =>
  page.locator(selector).evaluate((select) => [...select.selectedOptions].map((o) => o.value));

test("select2 chooses on the release, and its choice is reported done", async (t) => {
  const rig = await openPage(t, "/select2.html");

  const outcomes = await act(
    rig,
    click({ role: "combobox", nth: 0 }),
    click(option("Kenya")),
    click({ role: "combobox", nth: 1 }),
    click(option("Green")),
  );

  assertOutcomes(outcomes, [/^ok: Clicked "China"/, /^ok: Clicked "Kenya"/, /^ok: Clicked /, /^ok: Clicked "Green"/]);
  assert.deepEqual(await values(rig.page, "#country"), ["ke"]);
  assert.deepEqual(await values(rig.page, "#colours"), ["g"]);
});

test("choices.js chooses on the press, and its choice is reported done", async (t) => {
  const rig = await openPage(t, "/choices.html");

  const outcomes = await act(
    rig,
    click({ tag: "div", role: "listbox" }),
    click({ tag: "div", role: "option", text: "Kenya" }),
    click({ tag: "input", "aria-label": "Colours" }),
    click({ tag: "div", role: "option", text: "Green" }),
  );

  assertOutcomes(outcomes, [/^ok: Clicked /, /^ok: Clicked "Kenya"/, /^ok: Clicked /, /^ok: Clicked "Green"/]);
  assert.deepEqual(await values(rig.page, "#country"), ["ke"]);
  assert.deepEqual(await values(rig.page, "#colours"), ["g"]);
});

test("a Radix select opens on the press, and an item far down its list is chosen", async (t) => {
  const rig = await openPage(t, "/radix-select.html");
  await rig.page.waitForFunction(() => "ready" in document.documentElement.dataset);

  const outcomes = await act(
    rig,
    click("Country"),
    scrollViewport("down", "page", { container: { role: "listbox" } }),
    click({ role: "option", text: "Sweden" }),
  );

  assertOutcomes(outcomes, [/^ok: Clicked "Country"/, /^ok: Scrolled container /, /^ok: Clicked "Sweden"/]);
  assert.deepEqual(await rig.page.evaluate(() => window.chosen), ["Sweden"]);
});

const picker = (options) => `
  <div id="picker"></div>
  <script src="/press-picker.js"></script>
  <script>mountPressPicker(picker, ${JSON.stringify(options)})</script>`;
const chosen = (page) => page.evaluate(() => window.picker.chosen);

for (const options of [
  { chooseOn: "mousedown", close: "remove" },
  { chooseOn: "pointerup", close: "remove" },
  { chooseOn: "mousedown", close: "hide" },
  { chooseOn: "focus", close: "blur" },
]) {
  test(`an option that a picker chooses on ${options.chooseOn} and takes away (${options.close}) is reported chosen`, async (t) => {
    const rig = await openPage(t, picker(options));

    const outcomes = await act(rig, click("Fruit"), click(option("Banana")));

    assertOutcomes(outcomes, [/^ok: Clicked "Fruit"/, /^ok: Clicked "Banana"/]);
    assert.deepEqual(await chosen(rig.page), ["Banana"]);
  });
}

test("a button that opens its list on the press and shields the rest of the page is reported pressed", async (t) => {
  const rig = await openPage(t, picker({ opensOn: "pointerdown", shieldsPage: true }));

  const outcomes = await act(rig, click("Fruit"), click(option("Banana")));

  assertOutcomes(outcomes, [/^ok: Clicked "Fruit"/, /^ok: Clicked "Banana"/]);
  assert.deepEqual(await chosen(rig.page), ["Banana"]);
});

test("an option that slides away from under the press, unchosen, is not reported chosen", async (t) => {
  const rig = await openPage(t, picker({ slidesOnPress: true }));

  const outcomes = await act(rig, click("Fruit"), click(option("Banana")));

  assertOutcomes(outcomes, [
    /^ok: Clicked "Fruit"/,
    /^failed: Click failed for "Banana": the click did not reach the target: the click went to <div#picker /,
  ]);
  assert.deepEqual(await chosen(rig.page), []);
});

// Popups that stay beside their trigger close on a scroll of what holds it. On a page that does not scroll, the scan
// leaves them open: what they show is perceived, and an option found only with the popup's list scrolled is chosen.
const isScrolled = (record) => record.discoveryContainerScrollTop > 0;

test("a popup that closes on a scroll around its trigger stays open through the capture, and a far option is chosen", async (t) => {
  const rig = await openPage(
    t,
    `<div id="picker"></div><script src="/scroll-closed-popup.js"></script>
    <script>mountScrollClosedPopup(picker, { open: true })</script>`,
  );

  const outcomes = await act(
    rig,
    click((record) => record.text === "Colour 35" && isScrolled(record)),
  );

  assertOutcomes(outcomes, [/^ok: Clicked "Colour 35"/]);
  assert.deepEqual(await rig.page.evaluate(() => window.picker.chosen), ["Colour 35"]);
});

// A list box that the press on its button opens and focuses, so as to move its active option by keys: the focus lies
// on the list itself, not on anything in the rows that a scroll renders anew, and its far options are found by the
// capture's scroll through it.
test("a far option of a list box that takes the focus itself as it opens is chosen", async (t) => {
  const rig = await openPage(
    t,
    `<div id="picker"></div><script src="/focused-listbox.js"></script><script>mountFocusedListbox(picker)</script>`,
  );

  const outcomes = await act(
    rig,
    click("Colour"),
    click((record) => record.text === "Colour 150" && isScrolled(record)),
  );

  assertOutcomes(outcomes, [/^ok: Clicked "Colour"/, /^ok: Clicked "Colour 150"/]);
  assert.deepEqual(await rig.page.evaluate(() => window.picker.chosen), ["Colour 150"]);
});

test("a React Aria combo box opened by its button or by typing has an option chosen", async (t) => {
  const rig = await openPage(t, "/react-aria.html?view=combobox");
  await rig.page.waitForFunction(() => "ready" in document.documentElement.dataset);
  const combo = { tag: "input", role: "combobox" };

  const outcomes = await act(
    rig,
    click({ tag: "button", text: "▾" }),
    click({ role: "option", text: "City 004" }),
    typeText(combo, "City 12"),
    click({ role: "option", text: "City 125" }),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Show suggestions"/,
    /^ok: Clicked "City 004"/,
    /^ok: Typed "City 12" into "City"/,
    /^ok: Clicked "City 125"/,
  ]);
  assert.deepEqual(await rig.page.evaluate(() => window.state.combobox), ["City 004", "City 125"]);
  assert.equal(await rig.page.locator("input").inputValue(), "City 125");
});

// Its menu opens on the press in its control, keeps the focus in its input throughout, and scrolls in a box of its own;
// the creatable select offers what is typed as an option of its own.
test("react-select has an option far down its menu chosen, and a creatable select takes a new tag", async (t) => {
  const rig = await openPage(t, "/react-select.html");
  await rig.page.waitForFunction(() => "ready" in document.documentElement.dataset);
  const cityOption = (record) => record.text === "City 150" && isScrolled(record);

  const outcomes = await act(
    rig,
    click({ tag: "input", id: "city-input" }),
    click(cityOption),
    typeText({ tag: "input", id: "tags-input" }, "Travel"),
    click({ role: "option", text: 'Create "Travel"' }),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "City"/,
    /^ok: Clicked "City 150"/,
    /^ok: Typed "Travel" into "Tags"/,
    /^ok: Clicked "Create "Travel""/,
  ]);
  assert.deepEqual(await rig.page.evaluate(() => window.state), { city: ["City 150"], tags: ["Travel"] });
});
