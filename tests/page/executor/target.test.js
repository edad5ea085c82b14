import assert from "node:assert/strict";
import { isDeepStrictEqual } from "node:util";
import { test } from "node:test";
import { NESTED_ROWS } from "../nested_rows.js";
import { executorScript, runOn, useBarePages } from "./support.js";

const open = useBarePages();

test("an element answers to a target by its tag and, in whole words, by a name that its record gives it", async (t) => {
  const words = "abcdef ".repeat(30);
  const page = await open(
    t,
    `<div id="row">Row 14 <i>Ada</i></div><label for="name">Name</label><input id="name">
     <input id="secret" type="password" value="hunter2"><button id="long" aria-label="${"a".repeat(120)}"></button>
     <p id="cut">${words}</p>`,
  );
  const answer = (selector, label, tag) => runOn(page, selector, "element/perceived_target", { label, tag });

  for (const [selector, label, tag, isSame] of [
    ["#row", "Row 14 Ada", "div", true],
    ["#row", "  row   14 ", "DIV", true],
    ["#row", "", "div", true],
    ["#row", "Row 1", "div", false],
    ["#row", "Row 15", "div", false],
    ["#row", "Row 14", "span", false],
    ["#name", "Name", "input", true],
    ["#long", `${"a".repeat(100)}…`, "button", true],
    ["#cut", words.slice(0, 100), "p", true], // as the record cuts it, inside a word
    ["#secret", "hunter2", "input", false],
  ]) {
    assert.equal((await answer(selector, label, tag)).isSame, isSame, `${selector} as ${JSON.stringify(label)}`);
  }
  assert.deepEqual(await answer("#row", "Row 15", "div"), { isSame: false, found: "Row 14 Ada" });
  assert.deepEqual(await answer("#secret", "Password", "input"), { isSame: false, found: "input" });
});

test("an element whose record's other names read otherwise on it now neither is the target nor stands in for it", async (t) => {
  const long = "b".repeat(120);
  const page = await open(
    t,
    `<table id="month"><tr><td title="2027-02-14">14</td><td title="2027-02-15">15</td></tr></table>
     <button id="tipped">Save</button><button id="long" title="${long}">Go</button>`,
  );
  const day = (index) => `#month td:nth-of-type(${index})`;
  const answer = (selector, label, tag, names) =>
    runOn(page, selector, "element/perceived_target", { label, tag, names });

  for (const [selector, label, tag, names, isSame] of [
    [day(2), "15", "td", { title: "2027-02-15" }, true],
    [day(2), "15", "td", { title: "2027-01-15" }, false],
    [day(2), "15", "td", { title: " 2027-02-15 " }, true],
    // A tooltip takes the title away while the pointer is over its element.
    ["#tipped", "Save", "button", { title: "Save the form" }, true],
    ["#long", "Go", "button", { title: `${"b".repeat(100)}…` }, true], // as the record cuts it
    ["#long", "Go", "button", { title: `${"c".repeat(100)}…` }, false],
  ]) {
    const found = await answer(selector, label, tag, names);
    assert.equal(found.isSame, isSame, `${selector} as ${JSON.stringify(names)}`);
  }

  // The 15th of another month, perceived where the 14th now stands: the 15th shown now reads "15" too, and is another.
  const perceived = { label: "15", tag: "td", rowText: null, isAlike: false, container: null };
  const check = (names) => runOn(page, day(1), "element/confirm_target", { ...perceived, names });
  assert.equal((await check(undefined)).verdict, "moved");
  assert.equal((await check({ title: "2027-01-15" })).verdict, "changed");
  assert.equal((await check({ title: "2027-02-15" })).verdict, "moved");
});

test("an element stands for a target only where its row reads as perceived, else the one that does is found", async (t) => {
  const page = await open(
    t,
    `<ul id="plain"><li>Item 1 <button>Delete</button></li><li>Item 2 <button>Delete</button></li>
       <li>Item 3 <button>Delete</button></li><li>Item 3 <button>Delete</button></li></ul>
     <ul id="archive"><li>Item 9 <button>Delete</button></li><li>Item 8 <button>Delete</button></li></ul>
     <ul id="actions"><li><span>Ada</span><div><button>Edit</button><button>Delete</button></div></li>
       <li><span>Bob</span><div><button>Edit</button><button>Delete</button></div></li></ul>
     <div id="feed"><article><p>Post 1</p><div><button>Like</button> · <button>Comment</button></div></article>
       <article><p>Post 2</p><div><button>Like</button> · <button>Comment</button></div></article></div>
     <ul id="pictures"><li><img alt="Cat"><button>Open</button></li><li><img alt="Dog"><button>Open</button></li></ul>
     <p id="forms"><button>Save</button> <button>Save draft</button></p>
     <ul id="left"><li>Only <button>Archive</button></li></ul>
     <form><label for="coat">Coat</label><select id="coat"><option>Red<option>Blue</select>
       <label for="hat">Hat</label><select id="hat"><option>Red<option>Blue</select></form>
     <ul id="twins"><li>Item 1 <button>Remove</button></li><li>Item 1 <button>Remove</button></li>
       <li>Item 12 <button>Remove</button></li></ul>
     <ul id="basket"><li>Tea <input name="qty"></li><li>Jam <input name="qty"></li></ul>
     <div id="grid"><div class="content">
       <div>Row 13</div><span>Row 14</span><div>Row 14 <b>Ada</b></div><div>Row 15</div><div>Row 7</div><div>Row 7</div>
     </div></div>
     <div>Row 99</div>`,
  );
  const perceived = { label: "Delete", tag: "button", rowText: null, isAlike: true, container: null };
  const check = (selector, target) => runOn(page, selector, "element/confirm_target", { ...perceived, ...target });
  /**
   * Whether the check that hands back the element that stands for the target agrees with `answer`: the located element
   * itself where it is the same, the one that the path finds where it moved, and otherwise the same reasons.
   */
  const handsBackAsAnswered = async (selector, target, answer) => {
    const handle = await page
      .locator(selector)
      .evaluateHandle(executorScript("element/standing_target"), { ...perceived, ...target });
    if (answer.verdict === "changed") return isDeepStrictEqual(await handle.jsonValue(), answer);
    const scope = target.container ?? ":root";
    const expected = answer.verdict === "same" ? selector : answer.path;
    const within = answer.verdict === "same" ? ":root" : scope;
    return handle.evaluate(
      (element, [within, expected]) => element === document.querySelector(within).querySelector(expected),
      [within, expected],
    );
  };
  /** What names the row of the element that `path` finds: its first text, or its picture's alt text. */
  const rowOf = (path) =>
    page
      .locator(path)
      .first()
      .evaluate((element) => {
        const first = element.closest("li, article").firstChild;
        return first.alt ?? first.textContent.trim();
      });

  const plain = (n) => `#plain > li:nth-of-type(${n}) > button`;
  const [ada, bob] = [1, 2].map((n) => `#actions > li:nth-of-type(${n}) button:nth-of-type(2)`);
  for (const [located, target, verdict, movedTo, why] of [
    [plain(1), { rowText: "Item 1" }, "same", null, "its own row"],
    [plain(1), { rowText: "Item 2" }, "moved", "Item 2", "the row perceived is another"],
    [plain(1), { rowText: "Item 3" }, "changed", null, "two rows read so"],
    [plain(3), { rowText: "Item 3" }, "changed", null, "another row reads as its own does"],
    [plain(1), { rowText: "Item 7" }, "changed", null, "no row reads so"],
    [plain(1), { rowText: "Item 9" }, "changed", null, "only a row of another list reads so"],
    [plain(1), {}, "changed", null, "no row was perceived"],
    [plain(1), { rowText: "", isAlike: false }, "changed", null, "perceived alone, alike to others now"],
    [ada, { rowText: "Ada Edit" }, "same", null, "a row that holds a group of controls"],
    [bob, { rowText: "Ada Edit" }, "moved", "Ada", "a row that holds a group of controls"],
    [
      "#feed article:nth-of-type(2) button:nth-of-type(1)",
      { label: "Like", rowText: "Post 1 · Comment" },
      "moved",
      "Post 1",
      "a post over a bar",
    ],
    [
      "#pictures li:nth-of-type(2) > button",
      { label: "Open", rowText: "Cat" },
      "moved",
      "Cat",
      "a row named by an image",
    ],
    [
      "#pictures li:nth-of-type(2) > button",
      { label: "Open", rowText: "Dog" },
      "same",
      null,
      "a row named by an image",
    ],
    [
      "#forms > button:nth-of-type(1)",
      { label: "Save", rowText: "", isAlike: false },
      "same",
      null,
      "a control like no other",
    ],
    ["#twins li:nth-of-type(3) > button", { label: "Remove", rowText: "Item 12" }, "same", null, "one row of its list"],
    [
      "#twins li:nth-of-type(1) > button",
      { label: "Remove", rowText: "Item 1" },
      "changed",
      null,
      "rows that read alike",
    ],
    ["#coat", { label: "Coat", tag: "select", rowText: "" }, "same", null, "fields told apart by their labels"],
    [
      "#basket li:nth-of-type(1) > input",
      { label: "", tag: "input", rowText: "Jam" },
      "moved",
      "Jam",
      "a field in every row",
    ],
    ["#left button", { label: "Archive", rowText: "Only" }, "same", null, "the last of its list"],
    ["#left button", { label: "Archive", rowText: "Gone" }, "changed", null, "the last of its list, in another row"],
  ]) {
    const answer = await check(located, target);
    assert.equal(answer.verdict, verdict, why);
    if (movedTo !== null) assert.equal(await rowOf(answer.path), movedTo, why);
    assert.ok(await handsBackAsAnswered(located, target, answer), why);
  }
  assert.deepEqual(await check(bob, { rowText: "Bob Edit" }), { verdict: "same", found: "Delete", row: "Bob Edit" });
  assert.deepEqual(await check(plain(1), { rowText: "Item 3" }), {
    verdict: "changed",
    found: "Delete",
    row: "Item 1",
  });

  const gridTarget = (label, tag, container = "#grid") => ({ label, tag, isAlike: false, container });
  const inGrid = (...target) => check(".content > div:nth-of-type(1)", gridTarget(...target));
  const found = await inGrid("Row 14", "div");
  assert.equal(found.verdict, "moved");
  assert.equal(await page.locator("#grid").locator(found.path).textContent(), "Row 14 Ada");
  assert.ok(await handsBackAsAnswered(".content > div:nth-of-type(1)", gridTarget("Row 14", "div"), found));
  for (const [label, tag, container] of [
    ["Row 7", "div"], // two rows answer
    ["Row 99", "div"], // outside the container
    ["Row 1", "div"],
    ["Row 14", "p"],
    ["Row 14", "div", "#missing"],
  ]) {
    const answer = await inGrid(label, tag, container);
    assert.equal(answer.verdict, "changed", `${label} as ${tag} in ${container ?? "#grid"}`);
    assert.ok(await handsBackAsAnswered(".content > div:nth-of-type(1)", gridTarget(label, tag, container), answer));
  }
});

// A grid that scrolls sideways and renders some of its columns beyond its edge, more or fewer by the way it got to its
// offset: a row reads the cells that it shows, so that its row is found again however many it renders beyond them.
test("a row of a grid that scrolls sideways reads what it shows, whatever the grid renders beyond its edges", async (t) => {
  const page = await open(
    t,
    `<style>
       #grid { width: 300px; overflow-x: auto } .row { width: 1200px; white-space: nowrap }
       .row > * { display: inline-block; box-sizing: border-box; width: 100px; margin: 0 }
     </style>
     <div id="grid">
       <div class="row"><span>Order 1</span><button>Ship</button><span>11</span><span>12</span><span>13</span></div>
       <div class="row"><span>Order 2</span><button>Ship</button><span>21</span><span>22</span><span>23</span></div>
     </div>`,
  );
  const ship = (row) => `#grid > .row:nth-of-type(${row}) > button`;
  const check = (row, rowText) =>
    runOn(page, ship(row), "element/confirm_target", { label: "Ship", tag: "button", rowText, isAlike: true });

  assert.deepEqual(await check(1, "Order 1 11"), { verdict: "same", found: "Ship", row: "Order 1 11" });
  // The grid renders one column fewer beyond its edge, then two more.
  await page.evaluate(() => document.querySelectorAll(".row > span:last-child").forEach((cell) => cell.remove()));
  assert.equal((await check(1, "Order 1 11")).verdict, "same");
  await page.evaluate(() =>
    document
      .querySelectorAll(".row")
      .forEach((row) => row.insertAdjacentHTML("beforeend", "<span>x</span><span>y</span>")),
  );
  assert.equal((await check(1, "Order 1 11")).verdict, "same");
  assert.equal((await check(1, "Order 2 21")).verdict, "moved");
  // Scrolled on, the grid shows other cells of each row, and the row reads those.
  await page.evaluate(() => (document.getElementById("grid").scrollLeft = 200));
  assert.deepEqual(await check(2, "21 22 x"), { verdict: "same", found: "Ship", row: "21 22 x" });
});

test("where a target's locator finds nothing, the one element that stands for it in its document or container is found", async (t) => {
  const page = await open(
    t,
    `<ul><li>Item 1 <button>Delete</button></li><li>Item 2 <button>Delete</button></li>
       <li>Item 3 <button>Delete</button></li><li>Item 3 <button>Delete</button></li></ul>
     <div id="grid"><div>Row 1 <button>Open</button></div><div>Row 2 <button>Open</button></div></div>
     <div>Row 3 <button>Open</button></div>`,
  );
  const perceived = { label: "Delete", tag: "button", rowText: null, isAlike: true, container: null };
  const rowOf = (element) => element.parentElement.firstChild.textContent.trim();

  for (const [target, answer, movedTo, why] of [
    [{ rowText: "Item 2" }, "moved", "Item 2", "the row perceived is shown elsewhere"],
    [{ rowText: "Item 3" }, { verdict: "changed", standing: 2 }, null, "two rows read so"],
    [{ rowText: "Item 7" }, { verdict: "changed", standing: 0 }, null, "the list shows other rows only"],
    [{ label: "Archive", rowText: "Item 2" }, { verdict: "unseen" }, null, "nothing answers to the target"],
    [{ rowText: null }, { verdict: "unseen" }, null, "a row that read nothing was its node alone"],
    [{ rowText: "Item 3", rowOrder: 1 }, { verdict: "unseen" }, null, "one told apart by its order alone"],
    [{ label: "Open", rowText: "Row 2", container: "#grid" }, "moved", "Row 2", "in the restored container"],
    [{ label: "Open", rowText: "Row 3", container: "#grid" }, { verdict: "changed", standing: 0 }, null, "outside it"],
    [{ label: "Open", rowText: "Row 1", container: "#missing" }, { verdict: "unseen" }, null, "a container gone"],
  ]) {
    const input = { ...perceived, ...target };
    const located = await runOn(page, ":root", "element/unlocated_path", input);
    const handle = await page.locator(":root").evaluateHandle(executorScript("element/standing_unlocated"), input);
    if (movedTo === null) {
      assert.deepEqual(located, answer, why);
      assert.deepEqual(await handle.jsonValue(), answer, why);
      continue;
    }
    assert.equal(located.verdict, "moved", why);
    const byPath = target.container ? page.locator(target.container).locator(located.path) : page.locator(located.path);
    assert.equal(await byPath.evaluate(rowOf), movedTo, why);
    assert.ok(await byPath.evaluate((element, handed) => element === handed, handle), why);
  }
});

// A grid whose scroller lies in its shadow root shows its rows, the host's children, through slots in its cells, and
// gives a row's place to another item as it scrolls: the restored scroller is searched for what its slots show.
test("in a restored scroller of a shadow root, the light-DOM row that its slots show stands for the target", async (t) => {
  const page = await open(
    t,
    `<x-grid id="grid"><div slot="a">Row 1 <button>Open</button></div><div slot="b">Row 2 <button>Open</button></div>
     </x-grid><div>Row 3 <button>Open</button></div>
     <script>
       grid.attachShadow({ mode: "open" }).innerHTML =
         '<div id="table"><p><slot name="a"></slot></p><p><slot name="b"></slot></p></div>';
     </script>`,
  );
  const target = (rowText) => ({ label: "Open", tag: "button", rowText, isAlike: true, container: "#grid>>S>>#table" });
  const located = "#grid > div:nth-of-type(1) > button";
  const rowOf = (handle) => handle.evaluate((element) => element.parentElement.firstChild.textContent.trim());

  for (const [rowText, verdict] of [
    ["Row 2", "moved"],
    ["Row 3", "changed"], // shown outside the scroller
  ]) {
    const checked = await runOn(page, located, "element/confirm_target", target(rowText));
    assert.equal(checked.verdict, verdict, rowText);
    const handed = await page
      .locator(located)
      .evaluateHandle(executorScript("element/standing_target"), target(rowText));
    const unlocated = await runOn(page, ":root", "element/unlocated_path", target(rowText));
    if (verdict === "changed") {
      assert.deepEqual(unlocated, { verdict: "changed", standing: 0 }, rowText);
      continue;
    }
    // The path leads there from the document, in whose tree the row lies.
    assert.equal(await rowOf(page.locator(checked.path)), rowText);
    assert.equal(await rowOf(page.locator(unlocated.path)), rowText);
    assert.equal(await rowOf(handed), rowText);
  }
});

test("an element that the page took out of its document is stood in for by the one element that stands for its target", async (t) => {
  const rows = (from) =>
    [0, 1, 2].map((at) => `<li>Entry ${from + at} <button>Remove</button></li>`).join("") +
    `<li>Entry 9 <button>Remove</button></li><li>Entry 9 <button>Remove</button></li>`;
  const page = await open(
    t,
    `<ul id="list">${rows(1)}</ul><ul id="other"><li>Entry 5 <button>Remove</button></li></ul>`,
  );
  const perceived = { label: "Remove", tag: "button", isAlike: true, container: null };
  // The button of the first row, found before the list gives all its rows as markup anew, from `from` on.
  const replaced = async (target, from) => {
    const found = await page.locator("#list li:first-child button").elementHandle();
    await page.locator("#list").evaluate((list, markup) => (list.innerHTML = markup), rows(from));
    return found.evaluateHandle(executorScript("element/replaced_target"), { ...perceived, ...target });
  };
  const rowOf = (handle) => handle.evaluate((element) => element?.parentElement.firstChild.textContent.trim() ?? null);

  for (const [target, from, standing, why] of [
    [{ rowText: "Entry 1" }, 1, "Entry 1", "the same row, given anew in its place"],
    [{ rowText: "Entry 1" }, 0, "Entry 1", "the same row, given anew a place further down"],
    [{ rowText: "Entry 1" }, 2, null, "the row is no longer shown"],
    [
      { rowText: "Entry 1", container: "#list", path: "html[1]>html[1]>body[1]>ul[1]>li[1]>button[1]" },
      0,
      "Entry 1",
      "in the restored container",
    ],
    [{ rowText: "Entry 9" }, 1, null, "two rows read so"],
    [
      { rowText: "Entry 5", container: "#list", path: "html[1]>html[1]>body[1]>ul[1]>li[1]>button[1]" },
      1,
      null,
      "outside the container",
    ],
    [{ rowText: "Entry 1", rowOrder: 0 }, 1, null, "a row told apart by its order alone was its node"],
    [{ rowText: null }, 1, null, "a row that read nothing was its node alone"],
  ]) {
    assert.equal(await rowOf(await replaced(target, from)), standing, why);
  }
  // An element still in its document is its own.
  const kept = await page.locator("#other button").evaluateHandle(executorScript("element/replaced_target"), {
    ...perceived,
    rowText: "Entry 5",
  });
  assert.equal(await kept.jsonValue(), null);
});

test("where rows read alike, the part around them that tells them apart finds the one perceived", async (t) => {
  const page = await open(t, NESTED_ROWS);
  const check = (id, label, rowText) =>
    runOn(page, `#${id}`, "element/confirm_target", { label, tag: "button", rowText, isAlike: true, container: null });

  for (const [located, label, rowText, verdict, movedTo] of [
    ["p1", "Like", "Post 1 · Share", "same", null],
    ["p1", "Like", "Post 2 · Share", "moved", "p2"],
    ["c1", "Like", "Post 2 Nice", "changed", null], // the comments of another post are another list
    ["w2", "Like", "Post 2 Nice", "moved", "c2"],
    ["p1", "Like", "· Share", "changed", null], // the bar of every post reads so
    ["c1", "Like", "Nice", "changed", null], // three comments read so
    ["f", "Remove", "Greens Apple", "moved", "g"],
    ["g", "Remove", "Greens Apple", "same", null],
  ]) {
    const answer = await check(located, label, rowText);
    const why = `#${located} for ${JSON.stringify(rowText)}`;
    assert.equal(answer.verdict, verdict, why);
    if (movedTo) assert.equal(await page.locator(answer.path).getAttribute("id"), movedTo, why);
  }
  assert.equal((await check("p1", "Like", "Post 2 · Share")).row, "Post 1 · Share");
});

test("a container's selector names it through the shadow hosts it lies in, apart from another copy's of its component", async (t) => {
  const page = await open(
    t,
    `<div class="scroller" style="height:50px;overflow:auto"><p style="height:500px">Outside</p></div>
     <x-box></x-box><x-box><span>Light row</span></x-box>
     <script>
       for (const host of document.querySelectorAll("x-box")) {
         host.attachShadow({ mode: "open" }).innerHTML =
           '<div class="scroller" style="height:50px;overflow:auto"><p style="height:500px">Row <slot></slot></p></div>';
       }
     </script>`,
  );
  const restore = (selector, path) =>
    page.evaluate(executorScript("element/restore_container_scroll"), {
      selector,
      top: 40,
      left: 0,
      ...(path && { path }),
    });
  const offsets = () =>
    page.evaluate(() => [
      document.querySelector(".scroller").scrollTop,
      ...[...document.querySelectorAll("x-box")].map((host) => host.shadowRoot.querySelector(".scroller").scrollTop),
    ]);
  const reset = () =>
    page.evaluate(() => {
      document.querySelector(".scroller").scrollTop = 0;
      for (const host of document.querySelectorAll("x-box")) host.shadowRoot.querySelector(".scroller").scrollTop = 0;
    });

  const second = "x-box:nth-of-type(2)>>S>>.scroller";
  for (const [selector, path, scrolled] of [
    [second, "html[1]>html[1]>body[1]>x-box[2]>>S>>div[1]>p[1]", [0, 0, 40]],
    // A light-DOM child that the component's slot shows lies in the component's scroller too.
    [second, "html[1]>html[1]>body[1]>x-box[2]>span[1]", [0, 0, 40]],
    ["x-box:nth-of-type(1)>>S>>.scroller", undefined, [0, 40, 0]],
    // A selector without hosts names the document's own, whatever the path passes.
    [".scroller", "html[1]>html[1]>body[1]>x-box[2]>>S>>div[1]>p[1]", [40, 0, 0]],
    [".scroller", undefined, [40, 0, 0]],
  ]) {
    await reset();
    assert.equal(await restore(selector, path), true);
    assert.deepEqual(await offsets(), scrolled, `${selector} on ${path}`);
  }
  await reset();
  assert.equal(await restore("x-box:nth-of-type(3)>>S>>.scroller"), false);
});
