import assert from "node:assert/strict";
import { test } from "node:test";
import { runOn, useBarePages } from "./support.js";

const open = useBarePages();

// Choices that read as others do only in panels that the page does not render, as pages keep a popup of each field,
// and one that reads as another that shows its contents alone; and rows told apart by their order, one of them hidden.
const PAGE = `
  <div id="shown"><button>Red</button> <button>Blue</button> <button>Green</button> <button>Pink</button></div>
  <div hidden><button>Red</button></div>
  <div hidden><button>Blue</button> <button>Blue</button></div>
  <div style="display: none"><div><button>Green</button></div></div>
  <div><button style="display: contents">Pink</button></div>
  <ul id="bare"><li><button>Open</button></li><li hidden><button>Open</button></li><li><button>Open</button></li></ul>`;

test("controls that the page does not render are alike to none on show, and keep their places in an order", async (t) => {
  const page = await open(t, PAGE);
  const check = (selector, target) =>
    runOn(page, selector, "element/confirm_target", {
      tag: "button",
      rowText: "",
      isAlike: false,
      container: null,
      ...target,
    });

  // A control perceived alone stands for itself where each other that reads as it does is not rendered; one shown as
  // its contents alone makes it alike to another, and so no longer the one perceived alone.
  for (const [index, label, verdict] of [
    [1, "Red", "same"],
    [2, "Blue", "same"],
    [3, "Green", "same"],
    [4, "Pink", "changed"],
  ]) {
    const answer = await check(`#shown > button:nth-of-type(${index})`, { label });
    assert.equal(answer.verdict, verdict, label);
  }

  // The hidden row counts in the order, so that the third row is the third again once that row is shown.
  const bare = (n) => `#bare > li:nth-of-type(${n}) > button`;
  const target = { label: "Open", isAlike: true };
  assert.equal((await check(bare(3), { ...target, rowOrder: 2 })).verdict, "same");
  assert.equal((await check(bare(1), { ...target, rowOrder: 0 })).verdict, "same");
});

// A long list of rows told apart by their text, with twins that the page does not render: inside a row, between rows,
// and outside the list. Each row is perceived by its own text, as where none of them were there.
const rows = (count) =>
  Array.from({ length: count }, (_, n) => {
    const hiddenTwin = n === 3 ? `<span hidden><button>Delete</button></span>` : "";
    const hiddenRow = n === 5 ? `<li hidden>Row 5 <button>Delete</button></li>` : "";
    return `${hiddenRow}<li>Row ${n} ${hiddenTwin}<button>Delete</button></li>`;
  }).join("");
const LIST = `<ul id="list">${rows(80)}</ul><p hidden>Row 7 <button>Delete</button></p>
  <p id="alone">Kept <button>Archive</button></p><p hidden><button>Archive</button></p>`;

test("twins that the page does not render change neither the row of a control among many nor its likeness", async (t) => {
  const page = await open(t, LIST);
  const target = { label: "Delete", tag: "button", isAlike: true, container: null };
  for (const n of [0, 3, 5, 7, 79]) {
    const located = `#list > li:nth-child(${n < 5 ? n + 1 : n + 2}) > button`;
    // A row reads the text of what it holds, shown or not.
    const row = n === 3 ? "Row 3 Delete" : `Row ${n}`;
    const answer = await runOn(page, located, "element/confirm_target", { ...target, rowText: row });
    assert.deepEqual(answer, { verdict: "same", found: "Delete", row }, `row ${n}`);
  }
  // A control whose only twin is not rendered is alike to none, and perceived as such.
  const alone = { ...target, label: "Archive", isAlike: false, rowText: "" };
  assert.equal((await runOn(page, "#alone > button", "element/confirm_target", alone)).verdict, "same");
});
