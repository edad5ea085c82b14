// Widgets that choose on the press or the release, and take the chosen option off the page before any click, or open
// on the press and shield the page around what they open: the press that reached the option or the button landed,
// and says so; one that went elsewhere does not.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, scrollViewport } from "../../harness/testing/index.js";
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
