import assert from "node:assert/strict";
import { test } from "node:test";
import { script, useBrowser } from "./support.js";
import { runOn } from "./executor/support.js";

const browser = useBrowser();
const probe = script("agent/js/probe_target.js");

// Two rows whose "Delete" reads the same; the page's own getter makes the second throw when its value is read.
const LIST = `<ul><li>Item 1 <input id="first" type="button" value="Delete" title="Delete"></li>
  <li>Item 3 <input id="odd" type="button" value="Delete" title="Delete"></li></ul>
  <script>
    Object.defineProperty(document.getElementById("odd"), "value", { get() { throw new Error("value withheld"); } });
  </script>`;

test("a control whose likeness cannot be read is never taken for one like no other", async (t) => {
  const page = await browser.open(t, LIST, { bootstrap: false });

  // The batch probe says why it has no row, rather than a control alike to none.
  const odd = await page.evaluate(probe, { selector: "#odd" });
  assert.equal(odd.exists, true);
  assert.match(odd.rowError, /value withheld/);
  const first = await page.evaluate(probe, { selector: "#first" });
  assert.deepEqual([first.rowError, first.rowText], [null, "Item 1"]);

  // The check before an action cannot tell which row it stands in, so it fails and says why: the record of a control
  // perceived as alike to none has no row to be found again by.
  const check = (selector) =>
    runOn(page, selector, "element/confirm_target", {
      label: "Delete",
      tag: "input",
      rowText: null,
      isAlike: false,
      container: null,
    });
  await assert.rejects(check("#odd"), /value withheld/);
  assert.equal((await check("#first")).verdict, "same");
});
