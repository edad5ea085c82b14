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
