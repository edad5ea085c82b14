import assert from "node:assert/strict";
import { test } from "node:test";
import { attachClosedRoot, containerSymbol, executorScript, runOn, useBarePages } from "./support.js";

const open = useBarePages();

/** Types into whatever has the focus and answers the reason why that failed for `selector`, or "landed". */
async function typeAndJudge(page, selector, typed) {
  const before = await runOn(page, selector, "typing/type_state", { containerSymbol });
  await page.keyboard.type(typed);
  const verdict = await runOn(page, selector, "typing/type_verdict", { typed, before, containerSymbol });
  return verdict.failed ? verdict.message : "landed";
}

test("the verdict says whether typed text landed, and why not", async (t) => {
  const page = await open(t, "");
  for (const [field, typed, expected] of [
    [`<input id="f">`, "Hello", /^landed$/],
    [`<input id="f" maxlength="5">`, "abcde", /^landed$/],
    [
      `<input id="f" maxlength="5">`,
      "abcdefg",
      /truncated to 5 characters .* "abcdefg" did not fit .* holds "abcde"\)$/,
    ],
    [`<input id="f" maxlength="5" type="password">`, "abcdefg", /truncated to 5 characters by the field's maxlength$/],
    [`<input id="f" oninput="value = '(masked)'">`, "123", /^landed$/],
    [`<div id="f" contenteditable></div>`, "note", /^landed$/],
    [`<input id="f" oninput="nextSibling.append(value); value = ''"><b></b>`, "tag", /^landed$/],
    [`<input id="f" disabled>`, "x", /^the field is disabled/],
    [`<input id="f" readonly value="old">`, "x", /^the field is read-only/],
    [`<input id="f" onkeydown="return false">`, "x", /^typing produced no observable change/],
    [`<button id="f">go</button>`, "go", /^typing produced no observable change/],
    [`<input id="f" disabled>`, "  ", /^landed$/],
  ]) {
    await page.setContent(`<form>${field}</form>`);
    await page.$eval("#f", (element) => element.focus());
    assert.match(await typeAndJudge(page, "#f", typed), expected, field);
  }
});

test("the focus is followed into a closed shadow root, but not out of the target", async (t) => {
  const page = await open(t, `<div id="host"></div><input id="other" value="text">`);
  const root = await attachClosedRoot(page, "#host", `<input maxlength="2">`);
  const ask = (path) => runOn(page, "#host", `typing/${path}`, { containerSymbol });

  await page.focus("#other");
  assert.deepEqual([await ask("holds_focus"), await ask("has_content")], [{ elsewhere: "other" }, false]);
  await root.evaluate((shadow) => shadow.firstChild.focus());
  assert.deepEqual([await ask("holds_focus"), await ask("has_content")], [true, false]);
  assert.match(await typeAndJudge(page, "#host", "abc"), /truncated to 2 characters/);
  assert.equal(await ask("has_content"), true);
});

test("a paragraph of an editor is typed into through the editor, which holds the focus and is judged", async (t) => {
  const page = await open(
    t,
    `<form><div id="editor" contenteditable><p>One</p><p id="two">Two <b id="bold">bold</b></p>
       <p contenteditable="false" id="island">Fixed</p><input id="field"></div></form>`,
  );
  const ask = (selector, path, input = {}) => runOn(page, selector, `typing/${path}`, { containerSymbol, ...input });
  const hostOf = async (selector) => {
    const host = await page.locator(selector).evaluateHandle(executorScript("typing/editing_host"));
    return host.evaluate((element) => element?.id ?? null);
  };

  const targets = ["#two", "#bold", "#island", "#editor", "#field"];
  assert.deepEqual(await Promise.all(targets.map(hostOf)), ["editor", "editor", "editor", null, null]);
  assert.equal(await ask("#two", "holds_focus"), false);
  await page.focus("#editor");
  assert.deepEqual([await ask("#bold", "holds_focus"), await ask("#island", "holds_focus")], [true, true]);
  assert.deepEqual(
    [await ask("#two", "has_content"), await ask("#field", "holds_focus")],
    [true, { elsewhere: "editor" }],
  );

  const before = await ask("#two", "type_state");
  assert.equal(before.text.replace(/\s+/g, " ").trim(), "OneTwo bold Fixed");
  await page.keyboard.type("More");
  assert.deepEqual(await ask("#two", "type_verdict", { typed: "More", before }), { failed: false, secret: false });
});

test("a part of an editor is cleared by itself, and the editor is held to what stood around it", async (t) => {
  const page = await open(
    t,
    `<div id="editor" contenteditable><p id="one">One</p><p id="two">Two <b>bold</b></p><p id="blank"><br></p></div>
     <div id="single" contenteditable><p id="only">Only</p></div>`,
  );
  const ask = (selector, path, input = {}) => runOn(page, selector, `typing/${path}`, { containerSymbol, ...input });
  const judge = (typed, before, around) => ask("#editor", "type_verdict", { typed, before, replacing: true, around });

  await page.focus("#editor");
  assert.deepEqual(
    [await ask("#only", "select_part"), await ask("#blank", "select_part")],
    [{ whole: true }, { empty: true }],
  );
  const { around } = await ask("#two", "select_part");
  assert.deepEqual(around, { before: "One", after: "" });
  assert.equal(await page.evaluate(() => getSelection().toString()), "Two bold");
  await page.keyboard.press("Backspace");
  assert.equal(await ask("#editor", "keeps_around", { around }), true);

  const before = await ask("#editor", "type_state", { around });
  assert.equal(before.shown.trim(), "");
  await page.keyboard.type("New");
  assert.deepEqual(await judge("New", before, around), { failed: false, secret: false });
  // What the part holds beside the typed text is told, and an editor that lost what stood around the part fails.
  await page.keyboard.type(" one");
  assert.deepEqual(await judge("New", before, around), { failed: false, secret: false, holds: "New one" });
  await page.$eval("#one", (paragraph) => paragraph.remove());
  assert.equal(await ask("#editor", "keeps_around", { around }), false);
  assert.match((await judge("New one", before, around)).message, /^the editor no longer holds the text around/);
});

test("a framed editor holds the focus only while its frame does", async (t) => {
  const page = await open(
    t,
    `<input id="note" value="precious note">
     <iframe srcdoc="<body contenteditable><p>One</p><p id='two'>Two</p><input id='inner'></body>"></iframe>`,
  );
  const frame = page.frameLocator("iframe");
  const ask = (path) => frame.locator("#two").evaluate(executorScript(`typing/${path}`), { containerSymbol });
  const askInner = () => frame.locator("#inner").evaluate(executorScript("typing/holds_focus"), { containerSymbol });

  assert.equal(await ask("holds_focus"), false);
  await frame.locator("body").focus();
  assert.equal(await ask("holds_focus"), true);
  await frame.locator("#inner").focus();
  await page.focus("#note");
  assert.deepEqual([await ask("holds_focus"), await askInner()], [false, false]);
  // The frame's own active element is no longer where the keys go, so it is not the field read either.
  assert.equal((await ask("type_state")).value, null);
});

test("the focus may sit in the one receiver of the target's widget that a press on the target gave it to", async (t) => {
  const hidden = `<div style="position: absolute; height: 0; overflow: hidden"><textarea id="f"></textarea></div>`;
  const widget = (inner) => `<div style="position: relative">${inner}</div>`;
  const line = `<div id="t">line</div>`;
  const slotted = (name) => `<div id="t" slot="${name}">line</div>`;
  // Where the focus is not the widget's, the answer names the element that holds it, for typing to say so.
  const away = (name) => ({ elsewhere: name });
  // How the focus comes to the field: the target's press gives it, as an editor's does; it was there before and the
  // press leaves it; or the page gives it after a press elsewhere.
  // Or it was there before, and the press takes it away and gives it back.
  const [PRESS, STAYED, ELSEWHERE, REGIVEN] = ["press", "stayed", "elsewhere", "regiven"];
  for (const [html, expected, how = PRESS] of [
    [widget(`${hidden}${line}`), "f"],
    [
      widget(
        `<input id="f" aria-label="Cell editor" style="position: absolute; left: 300px"><table><tr><td id="t">B2</td></tr></table>`,
      ),
      "Cell editor",
    ],
    // Placed in the flow or against the page, it is still the one receiver around the target.
    [`${line}${hidden}`, "f"],
    [widget(`<header><input id="f"></header>${line}`), "f"],
    [widget(`${hidden}<input type="checkbox"><input type="search">${line}`), away("f")],
    [widget(`${hidden}<input type="checkbox"><input style="display: none"><input disabled>${line}`), "f"],
    [widget(`<div id="f" contenteditable>a</div><div contenteditable>b</div>${line}`), away("f")],
    [`<form><label>Name <input id="t"></label><input id="f"></form>`, away("f")],
    [`<div><div id="f" contenteditable><input id="t"></div></div>`, away("f")],
    [widget(`<x-input></x-input>${line}`), "textarea"],
    [widget(`<x-input></x-input><x-input id="t"></x-input>`), away("textarea")],
    [widget(`<button id="f">Go</button>${line}`), false],
    // A component's pane that holds the field and shows the target through a slot is the widget, beside a pane with a
    // field of its own; a field that the pane shows through its slot besides the target is another receiver.
    [
      `<x-panes data-shadow='<div>${hidden}<slot name="a"></slot></div><div><input></div>'>${slotted("a")}</x-panes>`,
      "f",
    ],
    [`<x-panes data-shadow='<div>${hidden}<slot></slot></div>'>${line}<input></x-panes>`, away("f")],
    // One slot that shows the target and the field shows another field beside them.
    [
      `<x-panes data-shadow='<div><slot></slot></div>'><span id="t">Name</span><input id="f"><input></x-panes>`,
      away("f"),
    ],
    // Receivers that are no text field: one that takes text through an EditContext, beside an editor's read-only
    // helper that only its scripts focus, and one that listens for keys itself.
    [
      widget(`<div id="f" tabindex="0" data-edit-context></div><textarea readonly tabindex="-1"></textarea>${line}`),
      "f",
    ],
    [widget(`<div id="f" tabindex="0" data-keys></div>${line}`), "f"],
    [widget(`<div id="f" tabindex="0" data-keys></div><div tabindex="0" data-keys></div>${line}`), away("f")],
    // A focus that the press on the target did not give.
    [widget(`${hidden}${line}`), away("f"), STAYED],
    [widget(`${hidden}${line}`), away("f"), ELSEWHERE],
    [widget(`${hidden}${line}`), away("f"), REGIVEN],
    // A field of negative tabindex in sight is clicked into like any other, and one without area still takes the
    // focus; one hidden from a person, or not rendered, is none.
    [widget(`${hidden}<input tabindex="-1">${line}`), away("f")],
    [widget(`${hidden}<textarea style="width: 0; height: 0; padding: 0; border: 0"></textarea>${line}`), away("f")],
    [widget(`${hidden}<textarea tabindex="-1" aria-hidden="true"></textarea>${line}`), "f"],
    [widget(`${hidden}<div style="opacity: 0"><input tabindex="-1"></div><input hidden>${line}`), "f"],
  ]) {
    // The press is recorded by the bootstrap's listeners, which a document written anew would lose.
    const page = await open(t, `<h1>Page</h1>${html}`, { bootstrap: true });
    await page.evaluate((how) => {
      const hosts = [...document.querySelectorAll("x-input")];
      for (const host of hosts) host.attachShadow({ mode: "open" }).append(document.createElement("textarea"));
      const panes = document.querySelector("x-panes");
      if (panes) panes.attachShadow({ mode: "open" }).innerHTML = panes.dataset.shadow;
      for (const element of document.querySelectorAll("[data-edit-context]")) element.editContext = new EditContext();
      for (const element of document.querySelectorAll("[data-keys]")) element.addEventListener("keydown", () => {});
      const field =
        hosts[0]?.shadowRoot.firstChild ?? panes?.shadowRoot.getElementById("f") ?? document.getElementById("f");
      if (how === "stayed" || how === "regiven") field.focus();
      document.getElementById("t").addEventListener("mousedown", (event) => {
        event.preventDefault();
        if (how === "regiven") field.blur();
        if (how === "press" || how === "regiven") field.focus();
      });
      document.querySelector("h1").addEventListener("mousedown", (event) => {
        event.preventDefault();
        if (how === "elsewhere") field.focus();
      });
    }, how);
    await page.click(how === ELSEWHERE ? "h1" : "#t");
    assert.deepEqual(await runOn(page, "#t", "typing/holds_focus", { containerSymbol }), expected, `${how}: ${html}`);
  }
});

test("a target that shows the field it gives the focus to through a slot of its own is read as the part drawn", async (t) => {
  const page = await open(t, `<h1>Page title</h1><x-panes><input id="f" slot="c"></x-panes><p>Footer words</p>`, {
    bootstrap: true,
  });
  await page.evaluate(() => {
    const panes = document.querySelector("x-panes");
    panes.attachShadow({ mode: "open" }).innerHTML = `<div id="t">Label <slot name="c"></slot></div>`;
    panes.shadowRoot.getElementById("t").addEventListener("mousedown", (event) => {
      event.preventDefault();
      document.getElementById("f").focus();
    });
  });
  await page.click("#t");
  assert.equal(await runOn(page, "#t", "typing/holds_focus", { containerSymbol }), "f");
  assert.equal((await runOn(page, "#t", "typing/type_state", { containerSymbol })).shown, "Label ");
});

test("a widget's field out of sight gives up the focus before the focus click, and has it back where the click kept it", async (t) => {
  const page = await open(
    t,
    `<h1>Page</h1>
     <div id="w" style="position: relative">
       <div style="position: absolute; height: 0; overflow: hidden"><textarea id="f"></textarea></div>
       <div id="t">line</div><div id="status">status</div>
     </div>
     <script>
       const field = document.getElementById("f");
       document.getElementById("t").addEventListener("mousedown", (event) => (event.preventDefault(), field.focus()));
       document.getElementById("status").addEventListener("mousedown", (event) => event.preventDefault());
     </script>`,
    { bootstrap: true },
  );
  const focusedId = () => page.evaluate(() => document.activeElement.id);
  const release = () => runOn(page, "#t", "typing/release_focus", { containerSymbol });
  const restore = () => runOn(page, "#t", "typing/restore_focus", { containerSymbol });
  const holds = () => runOn(page, "#t", "typing/holds_focus", { containerSymbol });

  // The widget's press gives the field the focus from elsewhere; a click that gives it again leaves it there.
  const pressTarget = async () => (await page.click("h1"), await page.click("#t"));
  await pressTarget();
  await release();
  assert.equal(await focusedId(), "");
  await page.click("#t");
  await restore();
  assert.deepEqual([await focusedId(), await holds()], ["f", "f"]);
  // No press came after the release, or the page kept the press from moving the focus: the field has it back, and
  // that is no focus that a press on the target gave.
  for (const press of [async () => {}, () => page.click("#status")]) {
    await pressTarget();
    await release();
    assert.equal(await focusedId(), "");
    await press();
    await restore();
    assert.equal(await focusedId(), "f");
  }
  assert.deepEqual(await holds(), { elsewhere: "f" });
  // A field in sight, whose focus a person sees, keeps it through the click.
  await page.evaluate(() => (document.getElementById("f").parentElement.style.cssText = ""));
  await pressTarget();
  await release();
  assert.equal(await focusedId(), "f");
});

test("a press that moves the focus from one field of a shadow root to another gives it, which the window never hears", async (t) => {
  for (const mode of ["open", "closed"]) {
    const page = await open(
      t,
      `<h1>Page</h1><div id="host"><div id="a" slot="a">one</div><div id="b" slot="b">two</div></div>`,
      {
        bootstrap: true,
      },
    );
    // Two panes, each with its own field out of sight, that show the host's lines through their slots.
    await page.$eval(
      "#host",
      (host, mode) => {
        const pane = (name) =>
          `<div style="position: relative"><div style="position: absolute; height: 0; overflow: hidden">` +
          `<textarea id="field-${name}"></textarea></div><slot name="${name}"></slot></div>`;
        const root = host.attachShadow({ mode });
        root.innerHTML = pane("a") + pane("b");
        for (const name of ["a", "b"]) {
          document.getElementById(name).addEventListener("mousedown", (event) => {
            event.preventDefault();
            root.getElementById(`field-${name}`).focus();
          });
        }
      },
      mode,
    );
    await page.click("h1");
    await page.click("#a");
    await page.click("#b");
    assert.equal(await runOn(page, "#b", "typing/holds_focus", { containerSymbol }), "field-b", mode);
  }
});

test("a press on a target in a closed shadow root, which the window sees land on its host, gives the focus", async (t) => {
  const page = await open(
    t,
    `<div style="position: relative"><div style="position: absolute; height: 0; overflow: hidden">
     <textarea id="f"></textarea></div><div id="host"></div></div>`,
    { bootstrap: true },
  );
  // The shadow bootstrap registers the closed root, as it does every one that a page attaches.
  await page.$eval("#host", (host) => {
    host.attachShadow({ mode: "closed" }).innerHTML = `<div id="t">line</div>`;
    host.addEventListener("mousedown", (event) => {
      event.preventDefault();
      document.getElementById("f").focus();
    });
  });
  const line = await page.evaluateHandle(
    (key) => window[Symbol.for(key)].getShadowRoot(document.getElementById("host")).getElementById("t"),
    containerSymbol,
  );
  await page.click("#host");
  assert.equal(await line.evaluate(executorScript("typing/holds_focus"), { containerSymbol }), "f");
});

test("a widget's field that keeps nothing holds what the widget draws for the target, which its verdict reads", async (t) => {
  // The field is hidden by clipping, which no style of the field tells apart from a field in sight. A press on the
  // target gives it the focus.
  const page = await open(
    t,
    `<div style="position: relative"><textarea id="f" style="position: absolute; width: 1px; height: 1px; clip: rect(0 0 0 0)">
     </textarea><p>1</p><p id="t">old line</p><p>Ln 1, Col 9</p></div>`,
    { bootstrap: true },
  );
  const ask = (path, input = {}) => runOn(page, "#t", `typing/${path}`, { containerSymbol, ...input });
  const draw = (text, { empty = true } = {}) =>
    page.$eval(
      "#f",
      (field, [line, emptied]) => {
        document.getElementById("t").textContent = line;
        if (emptied) field.value = "";
      },
      [text, empty],
    );
  await page.$eval("#f", (field) => {
    field.value = "";
    document.getElementById("t").addEventListener("mousedown", (event) => {
      event.preventDefault();
      field.focus();
    });
  });
  await page.click("#t");
  assert.equal(await ask("has_content"), true);
  await draw("");
  assert.equal(await ask("has_content"), false);

  const judge = async (typed, drawn, options) => {
    await draw("old line");
    const before = await ask("type_state");
    await page.keyboard.type(typed);
    await draw(drawn, options);
    return ask("type_verdict", { typed, before, replacing: true });
  };
  // The old text stays beside the typed text, or a piece of it, as one Backspace leaves: no replacement.
  for (const drawn of ["old linenew", "old linnew", "new old line"]) {
    assert.deepEqual(await judge("new", drawn), {
      failed: false,
      stayed: true,
      secret: false,
      holds: drawn,
    });
  }
  assert.deepEqual(await judge("new", "new"), {
    failed: false,
    stayed: false,
    secret: false,
    holds: "new",
  });
  // What the widget draws changed, but not by the typed text, and its field kept nothing: the keys did not land.
  assert.match((await judge("new", "old line (edited)")).message, /^the typed text does not show in what the widget/);
  // A field that keeps what was typed in sight holds it, as a grid's cell editor does; out of sight, it holds nothing
  // that shows.
  assert.deepEqual(await judge("new", "old line", { empty: false }), {
    failed: false,
    stayed: true,
    secret: false,
    holds: "old line",
  });
  await page.$eval("#f", (field) => (field.style.cssText = "position: absolute; width: 200px; height: 20px"));
  assert.deepEqual(await judge("new", "old line", { empty: false }), {
    failed: false,
    stayed: false,
    secret: false,
    holds: "new",
  });
});

test("a clearing replaces the old text where the target keeps what it draws beside it, and only where it took it all", async (t) => {
  // An editor that takes its text through an EditContext, inside a target that also shows its line numbers.
  const page = await open(
    t,
    `<div id="t"><div>1</div><div id="lines">old line</div><div id="f" tabindex="0"></div></div>`,
  );
  await page.$eval("#f", (field) => {
    field.editContext = new EditContext();
    field.focus();
  });
  const ask = (path, input = {}) => runOn(page, "#t", `typing/${path}`, { containerSymbol, ...input });
  const draw = (text) => page.$eval("#lines", (lines, drawn) => (lines.textContent = drawn), text);
  // What the EditContext holds, as its editor keeps it there.
  const hold = (text) => page.$eval("#f", ({ editContext }, held) => editContext.updateText(0, 1e9, held), text);
  const judge = async (left, drawn, cleared = true, [heldBefore, heldAfter] = ["", ""]) => {
    await draw("old line");
    const clearedFrom = (await ask("type_state")).shown;
    await draw(left);
    await hold(heldBefore);
    const before = await ask("type_state");
    await draw(drawn);
    await hold(heldAfter);
    const input = { typed: "new", before, replacing: true, ...(cleared && { clearedFrom }) };
    const { stayed, holds } = await ask("type_verdict", input);
    return { stayed, holds };
  };

  assert.equal(await ask("has_content"), true);
  assert.deepEqual(await judge("", "new"), { stayed: false, holds: "1 new" });
  // A clearing that left a piece of the old line, or nothing known of a clearing: the line numbers tell nothing.
  assert.deepEqual(await judge("old lin", "old linnew"), { stayed: true, holds: "1 old linnew" });
  assert.deepEqual(await judge("", "new", false), { stayed: true, holds: "1 new" });
  // Unless the editor held nothing when the keys began, and holds them now: what stays is no old text. It may keep more
  // there than it draws.
  assert.deepEqual(await judge("", "new", false, ["", "wenew"]), { stayed: false, holds: "1 new" });
  assert.deepEqual(await judge("", "new", false, ["old line", "new"]), { stayed: true, holds: "1 new" });
  assert.deepEqual(await judge("", "new", false, ["", "ne"]), { stayed: true, holds: "1 new" });
});

test("a target whose field keeps nothing in sight holds the typed text in place of nothing where it stands on its own lines", async (t) => {
  // An editor on a field out of sight, emptied before, in a target that also shows its toolbar.
  const page = await open(
    t,
    `<div id="t"><div>B | I</div><div style="overflow: hidden; width: 1px; height: 1px"><textarea id="f"></textarea></div>
     <div id="lines"></div></div>`,
  );
  await page.focus("#f");
  const ask = (path, input = {}) => runOn(page, "#t", `typing/${path}`, { containerSymbol, ...input });
  const draw = (lines) => page.$eval("#lines", (element, drawn) => (element.innerHTML = drawn), lines);
  const judge = async (left, drawn) => {
    await draw(left);
    const before = await ask("type_state");
    await page.keyboard.type("new");
    await draw(drawn);
    const verdict = await ask("type_verdict", { typed: "new", before, replacing: true });
    await page.$eval("#f", (field) => (field.value = ""));
    return verdict.stayed;
  };

  assert.equal(await judge("<pre></pre>", "<pre>new</pre>"), false);
  // Keys typed into old text change its line; and the target draws nothing else anew.
  assert.equal(await judge("<pre>old</pre>", "<pre>oldnew</pre>"), true);
  assert.equal(await judge("<pre>old</pre>", "<pre>newold</pre>"), true);
  assert.equal(await judge("<pre></pre>", "<pre>new</pre><pre>1 change</pre>"), true);
});

test("the verdict tells what a field holds where the page kept something other than the keys", async (t) => {
  const page = await open(t, "");
  const indent = `onkeydown="if (event.key === 'Enter') { event.preventDefault();
    setRangeText('\\n' + /^ */.exec(value.slice(value.lastIndexOf('\\n', selectionStart - 1) + 1))[0],
                 selectionStart, selectionEnd, 'end'); }"`;
  const digitsOnly = `<script>
    document.getElementById("f").attachShadow({ mode: "open", delegatesFocus: true }).innerHTML =
      "<input oninput=\\"value = value.replace(/\\\\D/g, '')\\">";
  </script>`;
  for (const [field, typed, replacing, holds] of [
    // The keys alone: in place of the old text, or put in at the caret, wherever it was.
    [`<input id="f" value="old">`, "new", true],
    [`<input id="f" value="abcdef" onfocus="setSelectionRange(3, 3)">`, "XY", false],
    [`<input id="f" value="aaa">`, "a", false],
    [`<textarea id="f">one</textarea>`, "\ntwo", false],
    [`<div id="f" contenteditable><p>Dear Ada,</p><p>Yours</p></div>`, " truly", false],
    // The page rewrote them.
    [`<input id="f" oninput="value = value.replace(/\\D/g, '').slice(0, 3)">`, "+1 5555", true, "155"],
    [`<textarea id="f" ${indent}></textarea>`, "f() {\n  a;\n}", true, "f() {\n  a;\n  }"],
    [`<input id="f" oninput="value = value.replace('abcde', 'x')">`, "abcdef", true, "xf"],
    [`<input id="f" value="old" oninput="value = value.toUpperCase()">`, "new", false, "OLDNEW"],
    [
      `<div id="f" contenteditable onbeforeinput="if (event.data === '!') {
         event.preventDefault(); document.execCommand('insertText', false, '?'); }"></div>`,
      "Hi!",
      true,
      "Hi?",
    ],
    // An editor that indents on Enter, a component whose own field takes the digits only.
    [
      `<div id="f" contenteditable style="white-space: pre" onkeydown="if (event.key === 'Enter') {
         event.preventDefault(); document.execCommand('insertText', false, '\\n  '); }"></div>`,
      "f() {\nx;",
      true,
      "f() {\n  x;",
    ],
    [`<div id="f"></div>${digitsOnly}`, "a1b2", true, "12"],
    // A field that has no select-all keeps most of the old text through the clearing.
    [
      `<input id="f" value="old" onkeydown="return !(event.key === 'a' && (event.ctrlKey || event.metaKey))">`,
      "new",
      true,
      "olnew",
    ],
  ]) {
    await page.setContent(`<form>${field}</form>`);
    await page.$eval("#f", (element) => {
      element.focus();
      if (element.value !== undefined && !element.onfocus) element.setSelectionRange(99, 99);
    });
    if (replacing) for (const key of ["ControlOrMeta+a", "Backspace"]) await page.keyboard.press(key);
    const before = await runOn(page, "#f", "typing/type_state", { containerSymbol });
    await page.keyboard.type(typed);
    const input = { typed, before, replacing, containerSymbol };
    const told = holds === undefined ? {} : { holds };
    assert.deepEqual(
      await runOn(page, "#f", "typing/type_verdict", input),
      { failed: false, secret: false, ...told },
      field,
    );
  }
  // Of a password, only that it holds something else.
  await page.setContent(`<input id="f" type="password" oninput="value = value.toUpperCase()">`);
  await page.focus("#f");
  const before = await runOn(page, "#f", "typing/type_state", { containerSymbol });
  await page.keyboard.type("secret");
  const verdict = await runOn(page, "#f", "typing/type_verdict", {
    typed: "secret",
    before,
    replacing: true,
    containerSymbol,
  });
  assert.deepEqual(verdict, { failed: false, secret: true, rewritten: true });
});

test("the field's state says whether the page calls it a password", async (t) => {
  const page = await open(
    t,
    `<input id="plain"><input id="secret" type="Password"><x-field id="host" type="password">
     <input id="current" autocomplete="section-login Current-Password"><input id="new" autocomplete="new-password">
     <input id="user" autocomplete="username"><input id="otp" autocomplete="one-time-code">
     <input id="discs" style="-webkit-text-security: disc"><textarea id="squares" class="squares"></textarea>
     <input id="shown" style="-webkit-text-security: none">
     <style>.squares { -webkit-text-security: square; }</style>`,
  );
  const secretOf = async (selector) => (await runOn(page, selector, "typing/type_state", { containerSymbol })).secret;
  const fields = ["#plain", "#secret", "#host", "#current", "#new", "#user", "#otp", "#discs", "#squares", "#shown"];
  assert.deepEqual(await Promise.all(fields.map(secretOf)), [
    false,
    true,
    true,
    true,
    true,
    false,
    true,
    true,
    true,
    false,
  ]);
});

test("a select reports its selected options, and its list tells which have no value attribute", async (t) => {
  const page = await open(t, `<select><option value="r">Red</option><option selected>Dark blue</option></select>`);
  assert.deepEqual(await runOn(page, "select", "select/select_state"), {
    value: "Dark blue",
    selected: ["Dark blue\0Dark blue"],
  });
  assert.deepEqual(await runOn(page, "select", "select/option_list"), [
    { text: "Red", value: "r" },
    { text: "Dark blue", value: "" },
  ]);
  assert.equal(await runOn(page, "body", "select/select_state"), null);
});

test("a choice is made as a person's would, in a select or that of its label, once the select can take it", async (t) => {
  const page = await open(
    t,
    `<select id="one"><option value="s">Small<option value="m"> Medium  size <option value="l" disabled>Large</select>
     <select id="many" multiple><option value="a">A<option value="b">B<option value="c">C</select>
     <label id="coat">Coat <select><option>Red<option>Blue</select></label>
     <select id="off" disabled><option>X</select>
     <select id="hidden" style="visibility: hidden"><option>X</select>
     <button id="button">X</button>
     <script>
       window.heard = [];
       for (const type of ["input", "change"]) addEventListener(type, ({ target }) => heard.push(type), true);
     </script>`,
  );
  const chosen = { chosen: true };
  for (const [selector, choice, answer, shown] of [
    ["#one", ["m"], chosen, ["m"]],
    ["#one", ["Medium size"], chosen, ["m"]],
    ["#one", [{ label: "Small" }], chosen, ["s"]],
    ["#one", [{ index: 1 }], chosen, ["m"]],
    ["#one", ["l"], { pending: "the option to choose is not enabled" }, ["s"]],
    ["#one", ["x"], { pending: "the select lacks an option asked for" }, ["s"]],
    ["#many", ["c", "a"], chosen, ["a", "c"]],
    ["#many", ["a", "x"], { pending: "the select lacks an option asked for" }, []],
    ["#coat", ["Blue"], chosen, ["Blue"]],
    ["#off", ["X"], { pending: "the element is not enabled" }, ["X"]],
    ["#hidden", ["X"], { pending: "the element is not visible" }, ["X"]],
    ["#button", ["X"], { refused: "Element is not a <select> element" }, null],
  ]) {
    await page.evaluate(() => {
      for (const select of document.querySelectorAll("select")) select.selectedIndex = select.multiple ? -1 : 0;
      window.heard = [];
    });
    const case_ = `${selector} ${JSON.stringify(choice)}`;
    assert.deepEqual(await runOn(page, selector, "select/choose_options", { choice, containerSymbol }), answer, case_);
    const select = page.locator(selector).locator("xpath=self::select | .//select").first();
    if (shown) {
      assert.deepEqual(await select.evaluate((s) => [...s.selectedOptions].map(({ value }) => value)), shown, case_);
    }
    assert.deepEqual(await page.evaluate("heard"), answer === chosen ? ["input", "change"] : [], case_);
  }
});

test("a choice is made only in a select that stands for its target then, and the page hears nothing of one withheld", async (t) => {
  const row = (text) => `<li><span>${text}</span> <select aria-label="Status"><option>Open<option>Paid</select></li>`;
  const page = await open(t, `<ul>${row("Invoice 1")}${row("Invoice 2")}</ul>`);
  await page.evaluate(() => {
    window.heard = [];
    addEventListener("change", () => window.heard.push("change"), true);
  });
  const identity = { label: "Status", tag: "select", rowText: "Invoice 2", isAlike: true };
  const choose = (place) =>
    runOn(page, `li:nth-child(${place}) select`, "select/choose_options", {
      choice: ["Paid"],
      identity,
      containerSymbol,
    });

  assert.deepEqual(await choose(1), { withheld: { found: "Open Paid", row: "Invoice 1" } });
  assert.deepEqual(await page.evaluate("heard"), []);
  assert.deepEqual(await choose(2), { chosen: true });
  const values = await page.locator("select").evaluateAll((selects) => selects.map(({ value }) => value));
  assert.deepEqual(values, ["Open", "Paid"]);
  assert.deepEqual(await page.evaluate("heard"), ["change"]);
});

test("typing follows the focus only into the one field of the page that stands for the target in place of its own", async (t) => {
  const page = await open(t, "");
  const row = (text, id) => `<li><span>${text}</span> <input aria-label="Quantity" id="${id}"></li>`;
  const list = `<ul>${row("Item 1", "one")}${row("Item 2", "held")}${row("Item 3", "three")}</ul>`;
  const inRow = { label: "Quantity", tag: "input", rowText: "Item 2", isAlike: true };
  // What a page does between two keys: `renew` renders the held field anew as an equal one, `#new`.
  const renew = `document.getElementById("held").replaceWith(Object.assign(document.createElement("input"),
    { id: "new", ariaLabel: "Quantity" }))`;
  for (const [html, change, focus, target, expected] of [
    [list, renew, "#new", inRow, "new"],
    [list, `${renew}; document.querySelector("ul").prepend(document.createElement("li"));`, "#new", inRow, "new"],
    [
      list,
      `document.querySelector("ul").insertAdjacentHTML("afterbegin", '${row("Item 0", "zero")}')`,
      "#zero",
      inRow,
      null,
    ],
    [list, "", "#three", inRow, null],
    [list, renew, "#one", inRow, null],
    [list, `${renew}; document.querySelector("span:not(:empty)").textContent = "Item 2"`, "#new", inRow, null],
    [list, `${renew}; document.querySelectorAll("span")[1].textContent = "Item 9"`, "#new", inRow, null],
    // A field alike to no other stands for a target perceived without a row.
    [`<label>Name <input id="held"></label>`, renew, "#new", { label: "Quantity", tag: "input" }, "new"],
    [
      `<label>Name <input id="held"></label><input id="more" aria-label="Quantity">`,
      renew,
      "#new",
      { label: "Quantity", tag: "input" },
      null,
    ],
  ]) {
    await page.setContent(html);
    const held = await page.$("#held");
    await page.evaluate(change);
    await page.focus(focus);
    const found = await held.evaluateHandle(executorScript("typing/focused_stand_in"), { containerSymbol, ...target });
    assert.equal(await found.evaluate((element) => element?.id ?? null), expected, `${change} ${focus}`);
  }
});
