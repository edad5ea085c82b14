// A scroll container whose nodes stand out of the order in which it shows them hands them out by the way it was
// scrolled; one that lays out all of its children the other way round shows them in an order all the same.

import assert from "node:assert/strict";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { joinScript } from "../../cmake/join-script.js";
import { useBrowser } from "./support.js";

const browser = useBrowser();
const shownOrder = new Function(
  `return (${joinScript(fileURLToPath(new URL("./probes/shown_order.js", import.meta.url)))})`,
)();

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
