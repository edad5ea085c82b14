// Typing into rich-text editors.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

const SECOND_PARAGRAPH = "The draft that must not be lost.";
const FRAMED_SECOND_PARAGRAPH = "The framed draft that must not be lost.";

const collapse = (text) => text.replace(/\s+/g, " ").trim();

/** The text of each editor of editor.html, with its white space collapsed. */
async function editorTexts(page) {
  const framed = page.frameLocator("#framed").locator("body");
  const texts = [page.locator("#letter"), framed, page.locator("#preview")].map((editor) => editor.innerText());
  return (await Promise.all(texts)).map(collapse);
}

test("clearing a paragraph of an editor replaces the editor's text, in the page and in a framed editor", async (t) => {
  const rig = await openPage(t, "/editor.html");

  const outcomes = await act(
    rig,
    typeText(SECOND_PARAGRAPH, "Yours, Grace"),
    typeText(FRAMED_SECOND_PARAGRAPH, "Yours, Ada"),
  );

  assertOutcomes(outcomes, [/^ok: Typed "Yours, Grace" into "/, /^ok: Typed "Yours, Ada" into "/]);
  assert.deepEqual(await editorTexts(rig.page), [
    "Yours, Grace",
    "Yours, Ada",
    "Preview of the letter Edited in the letter only",
  ]);
});

test("without clearing, the keys are added where the caret of the focused editor is", async (t) => {
  const rig = await openPage(t, "/editor.html");
  const keep = { clearFirst: false };

  const outcomes = await act(
    rig,
    [click(SECOND_PARAGRAPH), typeText(SECOND_PARAGRAPH, "[PS]", keep)],
    [click(FRAMED_SECOND_PARAGRAPH), typeText(FRAMED_SECOND_PARAGRAPH, "[PPS]", keep)],
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, /^ok: Typed "\[PS\]" into/, /^ok: Clicked/, /^ok: Typed "\[PPS\]" into/]);
  const [letter, framed] = await editorTexts(rig.page);
  const without = (text, typed) => collapse(text.replace(typed, ""));
  assert.equal(without(letter, "[PS]"), `Dear Ada, ${SECOND_PARAGRAPH}`);
  assert.equal(without(framed, "[PPS]"), `Dear Grace, ${FRAMED_SECOND_PARAGRAPH}`);
});

test("an editor that cannot take the focus fails the typing before anything is cleared", async (t) => {
  const rig = await openPage(t, "/editor.html");
  const before = await editorTexts(rig.page);

  const outcomes = await act(rig, typeText("Edited in the letter only", "Gone"));

  assertOutcomes(outcomes, [
    /^failed: Type failed for "Edited in the letter only": typing target lost composed focus before input completed$/,
  ]);
  assert.deepEqual(await editorTexts(rig.page), before);
});
