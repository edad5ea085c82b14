import assert from "node:assert/strict";
import { test } from "node:test";
import { runOn, useBarePages } from "./support.js";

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

test("an element stands for a target only where its row reads as perceived, else the one that does is found", async (t) => {
  const page = await open(
    t,
    `<ul><li>Item 1 <button>Delete</button></li><li>Item 2 <button>Delete</button></li>
       <li>Item 3 <button>Delete</button></li><li>Item 3 <button>Delete</button></li><li>Old <button>Save</button></li></ul>
     <div id="grid"><div class="content">
       <div>Row 13</div><span>Row 14</span><div>Row 14 <b>Ada</b></div><div>Row 15</div><div>Row 7</div><div>Row 7</div>
     </div></div>
     <div>Row 99</div>`,
  );
  const check = (selector, target) =>
    runOn(page, selector, "element/confirm_target", {
      label: "Delete",
      tag: "button",
      rowText: null,
      isAlike: true,
      container: null,
      ...target,
    });
  const first = "li:nth-of-type(1) > button";

  assert.deepEqual(await check(first, { rowText: "Item 1" }), { verdict: "same", found: "Delete", row: "Item 1" });
  const moved = await check(first, { rowText: "Item 2" });
  assert.equal(moved.verdict, "moved");
  assert.equal(
    await page
      .locator(moved.path)
      .first()
      .evaluate((button) => button.parentElement.textContent),
    "Item 2 Delete",
  );
  for (const [rowText, why] of [
    ["Item 3", "two rows read so"],
    ["Item 9", "no row reads so"],
  ]) {
    assert.deepEqual(await check(first, { rowText }), { verdict: "changed", found: "Delete", row: "Item 1" }, why);
  }
  // A control that reads like no other is not told apart by its row.
  assert.equal(
    (await check("li:nth-of-type(5) > button", { label: "Save", rowText: "New", isAlike: false })).verdict,
    "same",
  );
  // Without a known row, by the control's own words.
  assert.equal((await check(first, {})).verdict, "same");

  const inGrid = (label, tag, container = "#grid") =>
    check(".content > div:nth-of-type(1)", { label, tag, isAlike: false, container });
  const found = await inGrid("Row 14", "div");
  assert.equal(found.verdict, "moved");
  assert.equal(await page.locator("#grid").locator(found.path).textContent(), "Row 14 Ada");
  for (const [label, tag, container] of [
    ["Row 7", "div"], // two rows answer
    ["Row 99", "div"], // outside the container
    ["Row 1", "div"],
    ["Row 14", "p"],
    ["Row 14", "div", "#missing"],
  ]) {
    assert.equal(
      (await inGrid(label, tag, container)).verdict,
      "changed",
      `${label} as ${tag} in ${container ?? "#grid"}`,
    );
  }
});
