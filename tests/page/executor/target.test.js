import assert from "node:assert/strict";
import { test } from "node:test";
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

test("the one element of a container that answers to a target is found by its place there, or none is", async (t) => {
  const page = await open(
    t,
    `<div id="grid"><div class="content">
       <div>Row 13</div><span>Row 14</span><div>Row 14 <b>Ada</b></div><div>Row 15</div><div>Row 7</div><div>Row 7</div>
     </div></div>
     <div>Row 99</div>`,
  );
  const find = (label, tag, selector = "#grid") =>
    page.evaluate(executorScript("element/find_perceived_target"), { selector, label, tag });

  const path = await find("Row 14", "div");
  assert.equal(await page.locator("#grid").locator(path).textContent(), "Row 14 Ada");
  for (const [label, tag, selector] of [
    ["Row 7", "div"], // two rows answer
    ["Row 99", "div"], // outside the container
    ["Row 1", "div"],
    ["Row 14", "p"],
    ["Row 14", "div", "#missing"],
  ]) {
    assert.equal(await find(label, tag, selector), null, `${label} as ${tag} in ${selector ?? "#grid"}`);
  }
});
