// Typing into widgets that take their keys through an input of their own: code editors whose keys go through a hidden
// field and a grid whose cells open an editor on the first key. And pages whose focus goes elsewhere.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { click, openPage, startRig, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

const FIRST_LINES = { textarea: 'const greeting = "hello";', layer: "let total = 0;" };
const SECOND_LINES = { textarea: "console.log(greeting);", layer: "total += 1;" };

const SPLIT_LINES = {
  splitLeft: "left = 1;",
  splitRight: "right = 2;",
  closedLeft: "top = 3;",
  closedRight: "bottom = 4;",
};

const editorTexts = (page) => page.evaluate(() => window.editorTexts());
const lost = (label) =>
  new RegExp(`^failed: Type failed for "${label}": typing target lost composed focus before input completed$`);

test("typing into a code editor replaces its text through the field that takes its keys", async (t) => {
  const rig = await openPage(t, "/code-editors.html");

  // The second editor's field holds the focus from the click before: the focus click gives it to that field again.
  const outcomes = await act(
    rig,
    typeText(SECOND_LINES.textarea, "return 1;"),
    [click(FIRST_LINES.layer), typeText(FIRST_LINES.layer, "let sum = 2;")],
    typeText("SELECT 1;", "SELECT 2;"),
  );

  assertOutcomes(outcomes, [
    `ok: Typed "return 1;" into "${SECOND_LINES.textarea}"; it now holds "return 1;"`,
    /^ok: Clicked/,
    `ok: Typed "let sum = 2;" into "${FIRST_LINES.layer}"; it now holds "let sum = 2;"`,
    'ok: Typed "SELECT 2;" into "SELECT 1;"; it now holds "SELECT 2;"',
  ]);
  assert.deepEqual(await editorTexts(rig.page), {
    textarea: "return 1;",
    layer: "let sum = 2;",
    plain: "print(42)",
    clipped: "SELECT 2;",
    slotted: "fn main() {}",
    ...SPLIT_LINES,
  });
});

test("a code editor whose field a component hides through a slot tells what the editor holds, not the field", async (t) => {
  const rig = await openPage(t, "/code-editors.html");

  const outcomes = await act(rig, [
    click("fn main() {}"),
    typeText("fn main() {}", " // entry", { clearFirst: false }),
  ]);

  assertOutcomes(outcomes, [
    /^ok: Clicked/,
    'ok: Typed " // entry" into "fn main() {}"; it now holds "fn main() {} // entry"',
  ]);
  assert.equal((await editorTexts(rig.page)).slotted, "fn main() {} // entry");
});

test("typing into either of two editors that one component shows side by side goes through that editor's field", async (t) => {
  const rig = await openPage(t, "/code-editors.html");
  const line = (name) => ({ text: SPLIT_LINES[name], class: "line" });
  // The second pane of each takes the focus from the first pane's field, within the one shadow root; the last typing
  // finds the focus in the field that it types through.
  const typings = [
    ["splitLeft", "left = 10;"],
    ["splitRight", "right = 20;"],
    ["closedLeft", "top = 30;"],
    ["closedRight", "bottom = 40;"],
    ["closedRight", "bottom = 41;", { text: "bottom = 40;", class: "line" }],
  ];

  // Each pane of the component's shadow root holds its own field, so the component holds two: the editor is the pane,
  // which shows the line, not the component. The pane reads as the line too: the line is asked for.
  const outcomes = await act(rig, ...typings.map(([name, text, target = line(name)]) => typeText(target, text)));

  assertOutcomes(
    outcomes,
    typings.map(
      ([name, text, target = line(name)]) => `ok: Typed "${text}" into "${target.text}"; it now holds "${text}"`,
    ),
  );
  assert.deepEqual(await editorTexts(rig.page), {
    textarea: FIRST_LINES.textarea + "\n" + SECOND_LINES.textarea,
    layer: FIRST_LINES.layer + "\n" + SECOND_LINES.layer,
    plain: "print(42)",
    clipped: "SELECT 1;",
    slotted: "fn main() {}",
    ...Object.fromEntries(typings),
  });
});

test("typing where the page does not tell which field takes the keys clears nothing and says why", async (t) => {
  const rig = await openPage(t, "/code-editors.html");
  // The one script that typing runs on the target with the container's name to answer an element.
  const isWidgetRead = ({ method, params }) =>
    method === "evaluateHandle" && params.target?.kind !== "Page" && params.args?.[1]?.containerSymbol !== undefined;
  const reads = rig.host.intercept.record(isWidgetRead);
  rig.host.intercept.fail(isWidgetRead);
  const unchanged = await editorTexts(rig.page);

  const failed = await act(rig, typeText(SECOND_LINES.textarea, "return 1;"));

  assertOutcomes(failed, [
    `failed: Type failed for "${SECOND_LINES.textarea}": could not read where the keys would go: remote RPC error ` +
      "BRIDGE_CALL_FAILED: injected failure",
  ]);
  assert.deepEqual(await editorTexts(rig.page), unchanged);
  // The next try is told.
  const typed = await act(rig, typeText(SECOND_LINES.textarea, "return 1;"));
  assertOutcomes(typed, [`ok: Typed "return 1;" into "${SECOND_LINES.textarea}"; it now holds "return 1;"`]);
  assert.equal(reads.length, 2);
});

test("a clearing that left the old text in the editor is not reported as a replacement", async (t) => {
  const rig = await openPage(t, "/code-editors.html");

  const outcomes = await act(rig, typeText("print(42)", "print(7)\n"));

  // The editor has no select-all, so the Backspace took the last character only, and the line is not submitted.
  assertOutcomes(outcomes, [
    'failed: Typed "print(7)" into "print(42)", but the old text stayed; it now holds "print(42print(7)"',
  ]);
  assert.equal((await editorTexts(rig.page)).plain, "print(42print(7)");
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
    `ok: Typed " // hi" into "${FIRST_LINES.textarea}"; it now holds "${FIRST_LINES.textarea} // hi ${SECOND_LINES.textarea}"`,
    /^ok: Clicked/,
    `ok: Typed " // more" into "${SECOND_LINES.layer}"; it now holds "${FIRST_LINES.layer} ${SECOND_LINES.layer} // more"`,
  ]);
  assert.deepEqual(await editorTexts(rig.page), {
    textarea: `${FIRST_LINES.textarea} // hi\n${SECOND_LINES.textarea}`,
    layer: `${FIRST_LINES.layer}\n${SECOND_LINES.layer} // more`,
    plain: "print(42)",
    clipped: "SELECT 1;",
    slotted: "fn main() {}",
    ...SPLIT_LINES,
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
    'ok: Typed "Paris\n" into "Lyon"; it now holds "Paris"',
    'ok: Typed "Tokyo" into "Osaka"; it now holds "Tokyo"',
    /^ok: Clicked/,
    /^ok: Clicked/,
    'ok: Typed "126" into "125"; it now holds "126"',
    /^ok: Clicked/,
  ]);
  assert.deepEqual(await rig.page.evaluate(() => window.gridRows()), [
    ["France", "Paris", "67"],
    ["Japan", "Tokyo", "126"],
  ]);
});

test("typing that stops in a grid's cell editor that is not the grid's one field says where the focus went", async (t) => {
  const rig = await openPage(t, "/grid.html");

  const outcomes = await act(rig, typeText("Pens", "Pencils"));

  assertOutcomes(outcomes, [
    'failed: Type failed for "Pens": typing target lost composed focus before input completed; 1 of 7 characters had ' +
      'been typed into "Pens"; the focus is now in the field "Stock editor"',
  ]);
  assert.equal(await rig.page.evaluate(() => window.editorValue("stock")), "P");
});

test("typing fails, and types nothing elsewhere, when the focus goes to another field of the form", async (t) => {
  const rig = await openPage(t, "/stolen-focus.html");

  const outcomes = await act(
    rig,
    typeText("Nickname", "grace"),
    typeText("A summary that is not edited here", "Gone"),
    typeText("Member name", "kim"),
  );

  assertOutcomes(outcomes, [lost("Nickname"), lost("A summary that is not edited h"), lost("Member name")]);
  const values = await rig.page.evaluate(() => [
    ...["nickname", "email", "notes"].map((id) => document.getElementById(id).value),
    ...["member-name", "member-email"].map((id) => document.getElementById(id).shadowRoot.querySelector("input").value),
  ]);
  assert.deepEqual(values, ["ada", "", "", "lin", ""]);
});

test("typing fails, and types nothing, when the focus stays in a field that the click did not give it to", async (t) => {
  const rig = await openPage(t, "/app-shell.html");

  // The page's one search box and the heading share only the app's root; the floating panel keeps the focus through
  // the focus click, which does not give it to its field.
  const outcomes = await act(
    rig,
    [click("Search the docs"), typeText("Release notes", "x", { clearFirst: false })],
    [click("Quick find"), typeText("Known issues", "y")],
  );

  assertOutcomes(outcomes, [/^ok: Clicked/, lost("Release notes"), /^ok: Clicked/, lost("Known issues")]);
  const values = await rig.page.evaluate(() => [...document.querySelectorAll("input")].map((input) => input.value));
  assert.deepEqual(values, ["", ""]);
});

// A click on a name takes the name from the page and gives the focus to a field: an editor put in the name's place, or
// the page's search box, another widget's field. The list changes where the name was, or is rendered anew, which leaves
// only its parent around the name; it stands in the document, in a component's shadow root, or in a frame of the page's
// origin, which the page writes.
const ROADS = [
  ["the document", `(markup) => { document.body.insertAdjacentHTML("beforeend", markup); return document; }`],
  [
    "a shadow root",
    `(markup) => { const root = document.body.appendChild(document.createElement("div")).attachShadow({ mode: "open" });
      root.innerHTML = markup; return root; }`,
  ],
  [
    "a closed shadow root",
    `(markup) => { window.closedRoot = document.body.appendChild(document.createElement("div")).attachShadow({ mode: "closed" });
      closedRoot.innerHTML = markup; return closedRoot; }`,
  ],
  [
    "a frame",
    `(markup) => { const frame = document.body.appendChild(document.createElement("iframe"));
      frame.style = "width: 500px; height: 200px"; const framed = frame.contentDocument;
      framed.open(); framed.write(markup); framed.close(); return framed; }`,
  ],
];
const renamingRow = (road, focusOnClick) => `<body>
  <script>
    const scope = (${road})(
      '<input id="search" aria-label="Search"><ul><li><span class="name">Ada Lovelace</span> <input placeholder="Note"></li></ul>',
    );
    const search = scope.getElementById("search");
    const name = scope.querySelector(".name");
    const editorFor = (name) => {
      const editor = name.ownerDocument.createElement("input");
      editor.id = "editor";
      editor.value = name.textContent;
      return editor;
    };
    name.addEventListener("click", () => (${focusOnClick})(name));
  </script>`;

const typed = /^ok: Typed "Ada King" into "Ada Lovelace"$/;
const CLICKS = [
  [
    "the editor that the click put in its place",
    `(name) => { const editor = editorFor(name); name.replaceWith(editor); editor.focus(); }`,
    typed,
    { search: "", editor: "Ada King" },
  ],
  ["another widget's field", "(name) => { name.remove(); search.focus(); }", lost("Ada Lovelace"), { search: "" }],
  [
    "the editor in its place in the list rendered anew",
    `(name) => { const list = name.closest("ul"); const fresh = list.cloneNode(true); const editor = editorFor(name);
      fresh.querySelector(".name").replaceWith(editor); list.replaceWith(fresh); editor.focus(); }`,
    typed,
    { search: "", editor: "Ada King" },
  ],
  [
    "the page's search box once the list is rendered anew",
    `(name) => { const list = name.closest("ul"); list.replaceWith(list.cloneNode(true)); search.focus(); }`,
    lost("Ada Lovelace"),
    { search: "" },
  ],
];

for (const [road, makeScope] of ROADS) {
  for (const [where, focusOnClick, outcome, values] of CLICKS) {
    const name = `typing into a target in ${road} that its focus click takes from the page goes to ${where} or nowhere`;
    test(name, async (t) => {
      const rig = await openPage(t, renamingRow(makeScope, focusOnClick));

      const outcomes = await act(rig, typeText("Ada Lovelace", "Ada King"));

      assertOutcomes(outcomes, [outcome]);
      const fields = await rig.page.evaluate(() => {
        const hosts = [...document.querySelectorAll("div")];
        const scopes = [document, window.closedRoot, ...hosts.map((host) => host.shadowRoot)];
        const framed = document.querySelector("iframe")?.contentDocument;
        const inputs = [...scopes, framed].flatMap((scope) => [...(scope?.querySelectorAll("input[id]") ?? [])]);
        return Object.fromEntries(inputs.map((input) => [input.id, input.value]));
      });
      assert.deepEqual(fields, values);
    });
  }
}

test("typing that stops when the focus moves on says how many characters landed, and where", async (t) => {
  const rig = await openPage(t, "/stolen-focus.html");

  const outcomes = await act(rig, typeText("Area code", "5551234"));

  assertOutcomes(outcomes, [
    'failed: Type failed for "Area code": typing target lost composed focus before input completed; 3 of 7 ' +
      'characters had been typed into "Area code"; the focus is now in the field "Number"',
  ]);
  const values = await rig.page.evaluate(() => ["area", "number"].map((id) => document.getElementById(id).value));
  assert.deepEqual(values, ["555", ""]);
});

test("a password typed through a widget's hidden field is told by its length only", async (t) => {
  const rig = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  Object.assign(
    rig,
    await rig.open(
      `<div id="pin" style="position: relative; width: 200px">
         <div style="position: absolute; width: 3px; height: 0; overflow: hidden"><input type="password"></div>
         <div id="dots">Enter your PIN</div>
       </div>
       <script>
         const input = document.querySelector("#pin input");
         document.getElementById("pin").addEventListener("mousedown", (event) => {
           event.preventDefault();
           input.focus();
         });
         input.addEventListener("input", () => (document.getElementById("dots").textContent = "•".repeat(input.value.length)));
       </script>`,
    ),
  );
  const secret = "pin-8a7b6c5d";

  const outcomes = await act(rig, typeText("Enter your PIN", secret));

  assertOutcomes(outcomes, ['ok: Typed 12 characters into "Enter your PIN"']);
  assert.equal(await rig.page.inputValue("#pin input"), secret);
  await rig.host.stop();
  const textLog = await readFile(path.join(rig.logDirectory, "galvertine.log"), "utf8");
  const said = JSON.stringify([rig.service.requests, await rig.logs(), textLog, rig.host.runtime.stderr]);
  assert.ok(!said.includes(secret));
});
