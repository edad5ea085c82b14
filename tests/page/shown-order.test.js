// A scroll container whose nodes stand out of the order in which it shows them hands them out by the way it was
// scrolled; one that lays out all of its children the other way round shows them in an order all the same.

import assert from "node:assert/strict";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { joinScript } from "../../cmake/join-script.js";
import { useBrowser } from "./support.js";

const browser = useBrowser();
const probe = (name) => new Function(`return (${joinScript(fileURLToPath(new URL(name, import.meta.url)))})`)();
const shownOrder = probe("./probes/shown_order.js");
const orderAtRest = probe("./probes/order_at_rest.js");

/** A scroller of 30 rows laid out by `style`; `place(index)` gives a row's own style. */
const rows = (style, place = () => "") =>
  `<div id="list" style="overflow: auto; width: 300px; height: 200px; ${style}">
    ${Array.from({ length: 30 }, (_, index) => `<div class="row" style="${place(index)}">Row ${index}</div>`).join("")}
  </div>`;
/** Rows whose nodes a list has left where its scrolling put them: the first ten stand below the others. */
const dealt = (index) => `position: absolute; left: 0; top: ${((index + 10) % 30) * 24}px; height: 24px`;

for (const [name, html, isOutOfOrder] of [
  ["a column", rows(""), false],
  ["a column laid out from its foot", rows("display: flex; flex-direction: column-reverse"), false],
  ["a row laid out from the right", rows("display: flex; flex-direction: row-reverse; height: 60px"), false],
  ["a right-to-left row", rows("display: flex; direction: rtl; height: 60px"), false],
  ["a list whose nodes stand where its scrolling dealt them", rows("position: relative", dealt), true],
]) {
  test(`${name} is judged ${isOutOfOrder ? "out of order" : "in order"}`, async (t) => {
    const page = await browser.open(t, html);
    assert.equal(await page.evaluate(shownOrder, { scroller: "#list", rows: ".row" }), isOutOfOrder);
  });
}

// A list that puts its nodes back in their order a while after the last scroll, though they stand in order already:
// where the order in which it shows them can be read, it is not watched for that sort; where the page keeps its rows'
// places in the document from being read, it is watched, as one shown out of order is, and seen to move them.
for (const [name, guard, isWatched] of [
  ["whose rows' places can be read", "", false],
  [
    "whose rows' places cannot be read",
    `for (const row of list.children) Object.defineProperty(row, "parentNode", { get() { throw new Error("hidden"); } });`,
    true,
  ],
]) {
  test(`a list in order that sorts its nodes after the last scroll, ${name}, is ${isWatched ? "" : "not "}watched for the sort`, async (t) => {
    const page = await browser.open(
      t,
      `${rows("")}
      <script>
        ${guard}
        let sorting;
        list.addEventListener("scroll", () => {
          clearTimeout(sorting);
          sorting = setTimeout(() => list.append(...list.children), 150);
        });
      </script>`,
    );
    assert.equal(await page.evaluate(orderAtRest, { scroller: "#list", rows: ".row" }), isWatched);
  });
}
