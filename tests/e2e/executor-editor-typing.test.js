// Typing into the code and Markdown editors that pages embed, whose keys go to an element of their own beside what they
// draw: monaco's EditContext and easymde's hidden textarea. And pages where a field nobody named holds the focus.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, openPage, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

const editorValue = (page) => page.evaluate(() => window.editorValue());
const escaped = (text) => text.replace(/[|\\^$.*+?()[\]{}]/g, "\\$&");
// The text of one line, which both editors draw in a span of its own.
const line = (text) => ({ tag: "span", text });
const lost = (label) =>
  new RegExp(`^failed: Type failed for "${label}": typing target lost composed focus before input completed$`);

// Each editor's code lines, the text of one line, and the box around it, which hands a press on its frame to the
// editor. What the box shows beside the text, as line numbers, stays through a clearing.
const EDITORS = [
  {
    page: "/monaco.html",
    old: "let old = 1;",
    lines: { tag: "div", class: /\bview-lines\b/ },
    linesSelector: ".view-lines",
    box: "#box",
    boxShows: (text) => `1 ${text}`,
  },
  {
    page: "/easymde.html",
    old: "old draft",
    lines: { tag: "pre", class: /\bCodeMirror-line\b/ },
    linesSelector: ".CodeMirror-line",
    box: "#draft-box",
    boxShows: (text) => `|||| ${text}`,
  },
];

for (const { page, old, lines, linesSelector, box, boxShows } of EDITORS) {
  test(`typing into ${page} replaces its text, through its lines and through its box`, async (t) => {
    const rig = await openPage(t, page);
    const [first, second] = ["const answer = add(40, 2);", "let x = 2;"];

    const outcomes = await act(rig, typeText(lines, first), typeText(box, second));

    assertOutcomes(outcomes, [
      `ok: Typed "${first}" into "${old}"; it now holds "${first}"`,
      `ok: Typed "${second}" into "${boxShows(first).slice(0, 30)}"; it now holds "${boxShows(second)}"`,
    ]);
    assert.equal(await editorValue(rig.page), second);
  });

  test(`without clearing, ${page} takes the keys where a click on its lines or its box put the caret`, async (t) => {
    const rig = await openPage(t, page);
    const keep = { clearFirst: false };

    const outcomes = await act(
      rig,
      [click(lines), typeText(lines, " // a", keep)],
      [click(box), typeText(box, "b", keep)],
    );

    assertOutcomes(outcomes, [
      /^ok: Clicked/,
      `ok: Typed " // a" into "${old}"; it now holds "${old} // a"`,
      /^ok: Clicked/,
      `ok: Typed "b" into "${boxShows(`${old} // a`)}"; it now holds "${boxShows(`${old} // ab`)}"`,
    ]);
    assert.equal(await editorValue(rig.page), `${old} // ab`);
  });

  // With nothing but the line numbers or the toolbar left to show, the clearing takes nothing away, and what stays is no
  // old text.
  test(`typing into ${page} through its box, once it is empty, replaces nothing and succeeds`, async (t) => {
    const rig = await openPage(t, page);
    await rig.page.click(linesSelector);
    for (const key of ["ControlOrMeta+a", "Backspace"]) await rig.page.keyboard.press(key);
    assert.equal(await editorValue(rig.page), "");

    const outcomes = await act(rig, typeText(box, "new"));

    assertOutcomes(outcomes, [
      new RegExp(`^ok: Typed "new" into "[^"]*"; it now holds "${escaped(boxShows("new"))}"$`),
    ]);
    assert.equal(await editorValue(rig.page), "new");
  });

  // The editor takes the pointer from the line it draws, and the press gives the focus to its own field. The typing
  // comes in a decision of its own: in the same one, the caret that the click draws over the line's middle may count as
  // covering it.
  test(`typing into ${page} through the text of one of its lines, with and without clearing`, async (t) => {
    const rig = await openPage(t, page);

    const added = await act(rig, click(line(old)), typeText(line(old), "~", { clearFirst: false }));
    const edited = await editorValue(rig.page);
    const replaced = await act(rig, typeText(line(edited), "z"));

    // The caret is where the click put it.
    assert.equal(edited.replace("~", ""), old);
    assertOutcomes(
      [...added, ...replaced],
      [
        /^ok: Clicked/,
        `ok: Typed "~" into "${old}"; it now holds "${edited}"`,
        `ok: Typed "z" into "${edited}"; it now holds "z"`,
      ],
    );
    assert.equal(await editorValue(rig.page), "z");
  });
}

test("keys go nowhere when the click on the target leaves the focus in a field of another part of the page", async (t) => {
  const rig = await openPage(t, "/shell-grid.html");

  // The header's search box has the focus, and the grid keeps it there on a press.
  const outcomes = await act(rig, [click("2"), typeText("2", "5", { clearFirst: false })], typeText("2", "6"));

  assertOutcomes(outcomes, [/^ok: Clicked/, lost("2"), lost("2")]);
  assert.equal(await rig.page.inputValue("#search"), "tea");
  // Nor is the focus taken from it: no click on the grid gave it there.
  assert.equal(await rig.page.evaluate(() => document.activeElement.id), "search");
  assert.deepEqual(await rig.page.locator('[role="gridcell"]').allTextContents(), ["1", "2"]);
});

test("keys go nowhere when the editor named cannot take the focus that the editor beside it holds", async (t) => {
  const rig = await openPage(t, "/split-editors.html");

  // The right editor shows its field only once it has the focus, so its press cannot give it.
  const outcomes = await act(
    rig,
    [click("left draft"), typeText("Right editor", "XY", { clearFirst: false })],
    typeText("Right editor", "XY"),
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, lost("Right editor"), lost("Right editor")]);
  assert.deepEqual(await rig.page.evaluate(() => window.editorTexts()), ["left draft", "right draft"]);
});

test("keys go nowhere when the press on the target takes the focus from a field and gives it back", async (t) => {
  const rig = await openPage(t, "/chat-composer.html");
  const focusedId = () => rig.page.evaluate(() => document.activeElement.id);

  // The composer had the focus before each press, which leaves it there as a person sees it.
  const outcomes = await act(rig, typeText("See you soon", "hi"), [
    click("Hello there"),
    typeText("Hello there", "yo", { clearFirst: false }),
  ]);

  assertOutcomes(outcomes, [lost("See you soon"), /^ok: Clicked/, lost("Hello there")]);
  assert.equal(await rig.page.inputValue("#composer"), "");
  assert.equal(await focusedId(), "composer");
});

test("keys go nowhere when the press on a row gives the focus to the field of another row", async (t) => {
  const rig = await openPage(t, "/roving-rows.html");

  // Only the current row's field is a tab stop; the pressed row's own field, of tabindex -1, is in sight.
  const outcomes = await act(rig, typeText("Pears", "5"), [
    click("Pears"),
    typeText("Pears", "6", { clearFirst: false }),
  ]);

  assertOutcomes(outcomes, [lost("Pears"), /^ok: Clicked/, lost("Pears")]);
  const values = await rig.page.locator("input").evaluateAll((inputs) => inputs.map((input) => input.value));
  assert.deepEqual(values, ["1", "2"]);
});

test("a typing that fails leaves the focus where a person's click on the target would have left it", async (t) => {
  const rig = await openPage(t, "/split-editors.html");
  const focusedEditor = () => rig.page.evaluate(() => document.activeElement.closest(".editor")?.id ?? null);

  // The right editor cannot take the focus, and its press keeps it where it was: in the left editor.
  const outcomes = await act(rig, click("left draft"), typeText("Right editor", "XY"));

  assertOutcomes(outcomes, [/^ok: Clicked/, lost("Right editor")]);
  assert.equal(await focusedEditor(), "left");
  assert.deepEqual(await rig.page.evaluate(() => window.editorTexts()), ["left draft", "right draft"]);
});
