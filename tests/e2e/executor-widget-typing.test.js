// Typing into widgets that take their keys through an input of their own: code editors whose keys go through a hidden
// field and a grid whose cells open an editor on the first key. And pages whose focus goes elsewhere.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

const FIRST_LINES = { textarea: 'const greeting = "hello";', layer: "let total = 0;" };
const SECOND_LINES = { textarea: "console.log(greeting);", layer: "total += 1;" };

const editorTexts = (page) => page.evaluate(() => window.editorTexts());

test("typing into a code editor replaces its text through the field that takes its keys", async (t) => {
  const rig = await openPage(t, "/code-editors.html");

  const outcomes = await act(
    rig,
    typeText(SECOND_LINES.textarea, "return 1;"),
    typeText(FIRST_LINES.layer, "let sum = 2;"),
  );

  assertOutcomes(outcomes, [/^ok: Typed "return 1;" into "/, /^ok: Typed "let sum = 2;" into "/]);
  assert.deepEqual(await editorTexts(rig.page), { textarea: "return 1;", layer: "let sum = 2;" });
});

test("without clearing, a code editor takes the keys where its caret is", async (t) => {
  const rig = await openPage(t, "/code-editors.html");
  const keep = { clearFirst: false };

  const outcomes = await act(
    rig,
    [click(FIRST_LINES.textarea), typeText(FIRST_LINES.textarea, " // hi", keep)],
    [click(SECOND_LINES.layer), typeText(SECOND_LINES.layer, " // more", keep)],
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked/,
    /^ok: Typed " \/\/ hi" into/,
    /^ok: Clicked/,
    /^ok: Typed " \/\/ more" into/,
  ]);
  assert.deepEqual(await editorTexts(rig.page), {
    textarea: `${FIRST_LINES.textarea} // hi\n${SECOND_LINES.textarea}`,
    layer: `${FIRST_LINES.layer}\n${SECOND_LINES.layer} // more`,
  });
});

test("a grid cell takes the typed text through the editor that its first key opens", async (t) => {
  const rig = await openPage(t, "/grid.html");
  const keep = { clearFirst: false };

  const outcomes = await act(
    rig,
    [typeText("Lyon", "Paris\n")],
    [typeText("Osaka", "Tokyo"), click("Cities")],
    [click("125"), typeText("125", "126", keep), click("Cities")],
  );

  assertOutcomes(outcomes, [
    /^ok: Typed "Paris\n" into "/,
    /^ok: Typed "Tokyo" into "/,
    /^ok: Clicked/,
    /^ok: Clicked/,
    /^ok: Typed "126" into "/,
    /^ok: Clicked/,
  ]);
  assert.deepEqual(await rig.page.evaluate(() => window.gridRows()), [
    ["France", "Paris", "67"],
    ["Japan", "Tokyo", "126"],
  ]);
});

test("typing fails, and types nothing elsewhere, when the focus goes to another field of the form", async (t) => {
  const rig = await openPage(t, "/stolen-focus.html");
  const lost = (label) =>
    new RegExp(`^failed: Type failed for "${label}": typing target lost composed focus before input completed$`);

  const outcomes = await act(rig, typeText("Nickname", "grace"), typeText("A summary that is not edited here", "Gone"));

  assertOutcomes(outcomes, [lost("Nickname"), lost("A summary that is not edited h")]);
  const values = await rig.page.evaluate(() =>
    ["nickname", "email", "notes"].map((id) => document.getElementById(id).value),
  );
  assert.deepEqual(values, ["ada", "", ""]);
});
