import assert from "node:assert/strict";
import { test } from "node:test";
import { executorScript, useBarePages } from "./support.js";

const open = useBarePages();

// Rows that are components, rows told apart by their fields' values (where they show nothing else) or by their order
// alone, a tree whose parent nodes hold their sub-lists, and a container that shows what it scrolls through.
const PAGE = `
  <ul id="components"></ul>
  <ul id="twins"></ul>
  <ul id="tree"><li><span>Fruits</span> <button data-row="Fruits">Edit</button>
      <ul><li><span>Apple</span> <button>Edit</button></li><li><span>Pear</span> <button>Edit</button></li></ul></li>
    <li><span>Greens</span> <button data-row="Greens">Edit</button>
      <ul><li><span>Leek</span> <button>Edit</button></li></ul></li></ul>
  <table id="grid"><tr><td><input id="ada"></td><td><button data-row="Ada">Save</button></td></tr>
    <tr><td><input id="bob"></td><td><button data-row="Bob">Save</button></td></tr></table>
  <table id="sheet"><tr><td>Tea</td><td><input id="tea"></td><td><button data-row="Tea">Save</button></td></tr>
    <tr><td>Jam</td><td><input></td><td><button data-row="Jam">Save</button></td></tr></table>
  <p id="stars"><button aria-label="Star" data-row="1st"></button> <button aria-label="Star" data-row="2nd"></button></p>
  <div id="scroller" data-row="scroller" style="height: 40px; overflow: auto"><p>Row 1</p><p>Row 2</p></div>
  <button id="export" data-row="Export">Export</button>
  <script>
    for (const [name, list] of [["Ada"], ["Bob"], ["Cy"], ["Twin", "twins"], ["Twin", "twins"]]) {
      const row = document.getElementById(list ?? "components").appendChild(document.createElement("x-row"));
      row.attachShadow({ mode: "open" }).innerHTML = \`<slot></slot> Qty 1 <button data-row="\${name}">Delete</button>\`;
      row.appendChild(document.createElement("span")).textContent = name;
      row.shadowRoot.querySelector("button").dataset.row = list ? \`\${name} \${row.parentNode.children.length}\` : name;
    }
    document.getElementById("ada").value = "Ada";
    document.getElementById("bob").value = "Bob";
    document.getElementById("tea").value = "4";
  </script>`;

test("a control's row is read over the composed tree, and alike rows that read nothing are told apart by order", async (t) => {
  const page = await open(t, PAGE);
  /** The row of the element that stands for the target, as the check hands it back, or the check's answer. */
  const check = async (selector, target) => {
    const input = { isAlike: true, rowText: null, container: null, ...target };
    const handle = await page.locator(selector).evaluateHandle(executorScript("element/standing_target"), input);
    return handle.evaluate((answer) => answer.dataset?.row ?? answer);
  };
  const cases = [
    // The component is the row: its name is slotted in beside the text that every row shows.
    ["#components x-row:nth-of-type(2) button", { label: "Delete", tag: "button", rowText: "Bob Qty 1" }, "Bob"],
    ["#components x-row:nth-of-type(3) button", { label: "Delete", tag: "button", rowText: "Bob Qty 1" }, "Bob"],
    ["#components x-row:nth-of-type(3) button", { label: "Delete", tag: "button", rowText: "Dan Qty 1" }, null],
    // Components whose rows read the same are told apart by their order among them.
    [
      "#twins x-row:nth-of-type(1) button",
      { label: "Delete", tag: "button", rowText: "Twin Qty 1", rowOrder: 1 },
      "Twin 2",
    ],
    // A parent node's control stands in the item that holds its sub-list, and reads that item's own text.
    ["#tree > li:nth-of-type(2) > button", { label: "Edit", tag: "button", rowText: "Greens" }, "Greens"],
    ["#tree > li:nth-of-type(1) > button", { label: "Edit", tag: "button", rowText: "Greens" }, "Greens"],
    // Rows that read nothing but their fields' values.
    ["#grid tr:nth-of-type(2) button", { label: "Save", tag: "button", rowText: "Bob" }, "Bob"],
    ["#grid tr:nth-of-type(1) button", { label: "Save", tag: "button", rowText: "Bob" }, "Bob"],
    // A row that shows a text of its own reads that, whatever has been typed into its fields since.
    ["#sheet tr:nth-of-type(1) button", { label: "Save", tag: "button", rowText: "Tea" }, "Tea"],
    // Where rows read nothing, the order among the alike controls decides; no order, no row.
    ["#stars button:nth-of-type(2)", { label: "Star", tag: "button", rowText: "", rowOrder: 1 }, "2nd"],
    ["#stars button:nth-of-type(1)", { label: "Star", tag: "button", rowText: "", rowOrder: 1 }, "2nd"],
    ["#stars button:nth-of-type(2)", { label: "Star", tag: "button", rowText: "" }, null],
    // A container is held to its place, whatever it reads now: its tag, and the path it was perceived at.
    ["#scroller", { label: "Row 7 Row 8", tag: "div", byPlace: true }, "scroller"],
    [
      "#scroller",
      { label: "Row 7 Row 8", tag: "div", byPlace: true, path: "html[1]>html[1]>body[1]>div[1]" },
      "scroller",
    ],
    ["#scroller", { label: "Row 1", tag: "ul", byPlace: true }, null],
    // A drop target is held so unless it is a control, whose content is its name.
    ["#scroller", { label: "Row 7 Row 8", tag: "div", byPlace: "unlessControl" }, "scroller"],
    ["#export", { label: "Export", tag: "button", isAlike: false, byPlace: "unlessControl" }, "Export"],
    ["#export", { label: "Import", tag: "button", isAlike: false, byPlace: "unlessControl" }, null],
    // Without a record, only an element that answers to the target and reads like no other is taken.
    ["#export", { label: "Export", tag: "button", isAlike: false, perceived: false }, "Export"],
    ["#export", { label: "Import", tag: "button", isAlike: false, perceived: false }, null],
    ["#grid tr:nth-of-type(1) button", { label: "Save", tag: "button", isAlike: false, perceived: false }, null],
  ];
  for (const [selector, target, row] of cases) {
    const answer = await check(selector, target);
    assert.deepEqual(row === null ? answer.verdict : answer, row ?? "changed", `${selector} ${JSON.stringify(target)}`);
  }
  // A container of its tag that stands elsewhere than its path leads, as a column that the page moved, has changed.
  for (const path of ["html[1]>html[1]>body[1]>div[2]", "html[1]>html[1]>body[1]>p[1]"]) {
    const moved = await check("#scroller", { label: "Row 1", tag: "div", byPlace: true, path });
    assert.deepEqual([moved.verdict, moved.element, moved.displaced], ["changed", undefined, true], path);
  }
  // What a row that changed reads now, as the failure quotes it, and where it reads nothing, its order.
  const stale = { label: "Delete", tag: "button", rowText: "Dan Qty 1" };
  assert.deepEqual(await check("#components x-row:nth-of-type(1) button", stale), {
    verdict: "changed",
    found: "Delete",
    row: "Ada Qty 1",
  });
  assert.equal((await check("#grid tr:nth-of-type(1) button", { label: "Save", rowText: "Cy" })).row, "Ada");
  const unplaced = await check("#stars button:nth-of-type(2)", { label: "Star", tag: "button", rowText: "" });
  assert.deepEqual([unplaced.verdict, unplaced.row, unplaced.order], ["changed", "", 1]);
});
