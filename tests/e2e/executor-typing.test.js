// Typing into rich-text editors, and what is told of a typed password.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { click, openPage, startRig, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

const SECOND_PARAGRAPH = "The draft that must not be lost.";
const FRAMED_SECOND_PARAGRAPH = "The framed draft that must not be lost.";

const collapse = (text) => text.replace(/\s+/g, " ").trim();

/** The text of each editor of editor.html, with its white space collapsed, and the value of its note. */
async function editorTexts(page) {
  const editors = [
    page.locator("#letter"),
    page.frameLocator("#framed").locator("body"),
    page.locator("#preview"),
    page.frameLocator("#framed-preview").locator("body"),
  ];
  const texts = (await Promise.all(editors.map((editor) => editor.innerText()))).map(collapse);
  return [...texts, await page.inputValue("#note")];
}

const UNTOUCHED_PREVIEWS = [
  "Preview of the letter Edited in the letter only",
  "Framed preview of the note Edited in the note only",
  "precious note",
];

test("clearing a paragraph of an editor replaces that paragraph's text, in the page and in a framed editor", async (t) => {
  const rig = await openPage(t, "/editor.html");

  const outcomes = await act(
    rig,
    typeText(SECOND_PARAGRAPH, "Yours, Grace"),
    typeText(FRAMED_SECOND_PARAGRAPH, "Yours, Ada"),
  );

  assertOutcomes(outcomes, [/^ok: Typed "Yours, Grace" into "/, /^ok: Typed "Yours, Ada" into "/]);
  assert.deepEqual(await editorTexts(rig.page), [
    "Dear Ada, Yours, Grace",
    "Dear Grace, Yours, Ada",
    ...UNTOUCHED_PREVIEWS,
  ]);
});

const BLOCKS = [
  { kind: "p", text: "First paragraph" },
  { kind: "p", text: "Second paragraph" },
  { kind: "li", text: "A point in a list" },
];
const blocksOf = (page) => page.evaluate(() => window.editorBlocks());

// The browser edits the one editor, a script of the page the other, which draws its blocks anew on each edit. The
// editor itself, as a target, is cleared whole.
for (const page of ["/editor-blocks.html", "/editor-blocks.html?model"]) {
  test(`clearing a paragraph or a list item of an editor replaces that block's text alone, on ${page}`, async (t) => {
    const rig = await openPage(t, page);

    const outcomes = await act(
      rig,
      typeText("Second paragraph", "Replaced"),
      typeText("A point in a list", "Listed anew"),
    );
    const blocks = await blocksOf(rig.page);
    const whole = await act(rig, typeText("#editor", "All anew"));

    assertOutcomes(
      [...outcomes, ...whole],
      [
        'ok: Typed "Replaced" into "Second paragraph"',
        'ok: Typed "Listed anew" into "A point in a list"',
        /^ok: Typed "All anew" into "First paragraph/,
      ],
    );
    assert.deepEqual(blocks, [BLOCKS[0], { kind: "p", text: "Replaced" }, { kind: "li", text: "Listed anew" }]);
    assert.deepEqual(await blocksOf(rig.page), [{ kind: "p", text: "All anew" }]);
  });
}

test("a block whose editor will not keep a selection of its text alone is not cleared, and the typing says so", async (t) => {
  const rig = await openPage(t, "/editor-blocks.html?model&widen");

  const outcomes = await act(rig, typeText("Second paragraph", "Replaced"));

  assertOutcomes(outcomes, [
    'failed: Type failed for "Second paragraph": the editor would not select the text of the target alone, so ' +
      "clearing it would have removed more; nothing was cleared or typed",
  ]);
  assert.deepEqual(await blocksOf(rig.page), BLOCKS);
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
  const paragraphs = async (editor) => (await editor.locator("p").allInnerTexts()).map(collapse);
  const [letter, framed] = await Promise.all([
    paragraphs(rig.page.locator("#letter")),
    paragraphs(rig.page.frameLocator("#framed").locator("body")),
  ]);
  // Each typed text is in the second paragraph, once, and taking it out leaves the paragraph as it was.
  for (const [editor, typed, first, second] of [
    [letter, "[PS]", "Dear Ada,", SECOND_PARAGRAPH],
    [framed, "[PPS]", "Dear Grace,", FRAMED_SECOND_PARAGRAPH],
  ]) {
    assert.equal(editor.length, 2, editor.join(" | "));
    assert.equal(editor[0], first);
    assert.equal(editor[1].split(typed).length, 2, editor[1]);
    assert.equal(collapse(editor[1].replace(typed, "")), second);
  }
  assert.deepEqual((await editorTexts(rig.page)).slice(2), UNTOUCHED_PREVIEWS);
});

test("an editor that cannot take the focus fails the typing before anything is cleared, in the page or a frame", async (t) => {
  const rig = await openPage(t, "/editor.html");
  const before = await editorTexts(rig.page);
  const lost = (label) =>
    new RegExp(`^failed: Type failed for "${label}": typing target lost composed focus before input completed$`);

  const outcomes = await act(
    rig,
    typeText("Edited in the letter only", "Gone"),
    typeText("Edited in the note only", "Gone"),
    [click("Edited in the note only"), typeText("Edited in the note only", "Gone", { clearFirst: false })],
  );

  assertOutcomes(outcomes, [
    lost("Edited in the letter only"),
    lost("Edited in the note only"),
    /^ok: Clicked/,
    lost("Edited in the note only"),
  ]);
  assert.deepEqual(await editorTexts(rig.page), before);
});

test("a typed password reaches neither the service nor the log, in the page, in a frame or in a shadow root", async (t) => {
  const rig = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  const frame = rig.site.page(`<input type="PASSWORD" aria-label="Framed password">`);
  Object.assign(
    rig,
    await rig.open(
      `<input type="password" aria-label="Password">
       <iframe src="${frame}"></iframe>
       <pass-word></pass-word>
       <script>
         document.querySelector("pass-word").attachShadow({ mode: "open" }).innerHTML =
           '<input type="password" aria-label="Shadowed password">';
       </script>`,
    ),
  );
  const secrets = ["hunter2-top", "hunter2-framed", "hunter2-shadowed"];

  const outcomes = await act(
    rig,
    typeText("Password", secrets[0]),
    typeText("Framed password", secrets[1]),
    typeText("Shadowed password", `${secrets[2]}\n`),
  );

  assertOutcomes(outcomes, [
    `ok: Typed 11 characters into "Password"`,
    `ok: Typed 14 characters into "Framed password"`,
    `ok: Typed 17 characters into "Shadowed password"`,
  ]);
  const values = [
    rig.page.inputValue("input"),
    rig.page.frameLocator("iframe").locator("input").inputValue(),
    rig.page.locator("pass-word input").inputValue(),
  ];
  assert.deepEqual(await Promise.all(values), secrets);
  await rig.host.stop();
  const textLog = await readFile(path.join(rig.logDirectory, "galvertine.log"), "utf8");
  const said = JSON.stringify([rig.service.requests, await rig.logs(), textLog, rig.host.runtime.stderr]);
  for (const secret of secrets) assert.ok(!said.includes(secret), secret);
});
