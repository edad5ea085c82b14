// Typing and selecting, in plain fields and in real widgets.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, selectOption, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes, failScriptsAfter, isChoice, scriptHolds } from "./actions.js";

const form = (fields) =>
  `<script>window.submitted = []</script>
   <form onsubmit="event.preventDefault(); submitted.push(this.elements[0].value)">${fields}</form>`;

test("typing replaces a field's text, and submits only what has landed", async (t) => {
  const rig = await openPage(
    t,
    form(`<input aria-label="City" value="Old town">`) + form(`<input aria-label="Code" maxlength="5">`),
  );

  const outcomes = await act(rig, [typeText("City", "Köln 東京🙂\n"), typeText("Code", "abcdefg\n")]);

  assertOutcomes(outcomes, [
    `ok: Typed "Köln 東京🙂\n" into "City"`,
    `failed: Type did not land in "Code": the visible text is partial — it was truncated to 5 characters by the ` +
      `field's maxlength; the full value "abcdefg" did not fit (the field holds "abcde")`,
  ]);
  assert.deepEqual(await rig.page.evaluate("submitted"), ["Köln 東京🙂"]);
});

test("after a cancel in mid-typing no further key arrives, and nothing stays held", async (t) => {
  const { run, host, page, assertHeld } = await openPage(t, `<input aria-label="Note">`);
  const held = host.held();
  const presses = host.intercept.record("press");
  // The focus is checked before every key. The fourth check is kept back until the cancel has been taken in.
  const focusCheck = host.intercept.hold(({ method }) => method === "evaluate" && presses.length === 3);
  const cancel = new AbortController();

  const running = run([typeText("Note", "abcdefgh")], { signal: cancel.signal });
  await focusCheck.reached;
  cancel.abort();
  await assert.rejects(running);
  await assertHeld(held);
  focusCheck.resume();

  assert.equal(await page.inputValue("input"), "abc");
  await host.stop();
  assert.equal(presses.length, 3);
});

test("an option is found by part of its text, and a selection that fails says so", async (t) => {
  const rig = await openPage(
    t,
    `<select id="coat" aria-label="Coat"><option value="">Choose<option value="r">Red<option value="db">Dark blue</select>
     <select id="hat" aria-label="Hat"><option value="">Choose<option>Red<option>Dark blue</select>
     <select id="planet" aria-label="Planet"><option value=""></option><option value="e" selected>Earth</select>
     <select id="size" aria-label="Size" onchange="this.value = 's'"><option value="s">Small<option value="l">Large</select>`,
  );

  const outcomes = await act(
    rig,
    [selectOption("#coat", "dark"), selectOption("#hat", "dark"), selectOption("#planet", "Mars")],
    selectOption("#size", "Large"),
  );

  assertOutcomes(outcomes, [
    `ok: Selected "dark" in "Coat"`,
    `ok: Selected "dark" in "Hat"`,
    `failed: Select failed: No option matching "Mars"`,
    /^failed: Select did not land in "Size": the control is still on "Small" — /,
  ]);
  const values = await rig.page.locator("select").evaluateAll((selects) => selects.map(({ value }) => value));
  assert.deepEqual(values, ["db", "Dark blue", "e", "s"]);
});

test("tom-select is searched and picked from", async (t) => {
  const rig = await openPage(t, "/tom-select.html");

  const outcomes = await act(rig, typeText({ role: "combobox" }, "ken"), click("#country-opt-4"));

  assertOutcomes(outcomes, [/^ok: Typed "ken" into /, /^ok: Clicked "Kenya"/]);
  assert.equal(await rig.page.inputValue("#country"), "ke");
});

test("shoelace's input and select are operated", async (t) => {
  const rig = await openPage(t, "/shoelace.html");

  const outcomes = await act(
    rig,
    [typeText({ tag: "input", id: "input" }, "Ada"), click({ tag: "input", role: "combobox" })],
    click({ tag: "sl-option", value: "large" }),
  );

  assertOutcomes(outcomes, [/^ok: Typed "Ada" into /, /^ok: Clicked "Size"/, /^ok: Clicked "Large"/]);
  const values = await rig.page.locator("#name, #size").evaluateAll((widgets) => widgets.map(({ value }) => value));
  assert.deepEqual(values, ["Ada", "large"]);
});

// Keys or a choice that the page cannot be asked about afterwards are not reported as landed: only a navigation that
// they made may keep the page from answering.
test("typing or a choice whose outcome cannot be read is not reported as done", async (t) => {
  const rig = await openPage(
    t,
    `<input aria-label="City"><select aria-label="Coat"><option value="">Choose<option value="r">Red</select>`,
  );
  const isVerdict = (request) => scriptHolds(request, "did not fit (the field holds");

  failScriptsAfter(rig.host, "press", 1, isVerdict);
  const typed = await act(rig, [typeText("City", "Köln")]);
  failScriptsAfter(rig.host, isChoice);
  const chosen = await act(rig, [selectOption("Coat", "Red")]);

  assertOutcomes(
    [...typed, ...chosen],
    [
      'failed: Typed "Köln" into "City", but whether it landed could not be read',
      'failed: Select did not land in "Coat": whether the selection took effect could not be read',
    ],
  );
  assert.equal(await rig.page.inputValue("input"), "Köln");
});

test("a choice that takes the page elsewhere is done", async (t) => {
  const rig = await openPage(t, "<title>First</title>");
  const next = rig.site.page("<title>Second</title><p>Results</p>");
  await rig.page.evaluate(
    (next) =>
      (document.body.innerHTML = `<select aria-label="Sort" onchange="location.href = '${next}'">
         <option value="">Choose<option value="new">Newest</select>`),
    next,
  );

  const outcomes = await act(rig, [selectOption("Sort", "Newest")]);

  assertOutcomes(outcomes, ['ok: Selected "Newest" in "Sort"']);
  assert.equal(await rig.page.title(), "Second");
});
