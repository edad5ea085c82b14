// The batch probe reads a later action's target before the batch, and again before it runs: the element found then is
// the one read before only where it stands for it as the check before an action decides.

import assert from "node:assert/strict";
import { test } from "node:test";
import { CONTAINER_KEY, script, useBrowser } from "./support.js";

const browser = useBrowser();
const probe = script("agent/js/probe_target.js");

const read = (page, selector, target = null) => page.evaluate(probe, { selector, target });

const list = (...texts) =>
  `<ul>${texts.map((text) => `<li><span>${text}</span> <button>Delete</button></li>`).join("")}</ul>`;
const GROUPED = `<section><h2>A</h2>${list("Item 1", "Item 2")}</section><section><h2>B</h2>${list("Item 3", "Item 4")}</section>`;
const SECOND_OF_B = "section:nth-of-type(2) li:nth-of-type(2)";

for (const { name, html, selector, label = "Delete", change = "", stands } of [
  {
    name: "a row whose section lost its other row still reads as it did, though its section now reads more",
    html: GROUPED,
    selector: "section:nth-of-type(2) li:nth-of-type(1) button",
    change: `document.querySelector("${SECOND_OF_B}").remove()`,
    stands: true,
  },
  {
    name: "a row that reads as another row does tells neither apart",
    html: list("Bread", "Milk", "Milk"),
    selector: "li:nth-of-type(2) button",
    stands: false,
  },
  {
    name: "a node that the list reuses for another row stands in that row",
    html: list("Item 1", "Item 2", "Item 3"),
    selector: "li:nth-of-type(2) button",
    change: `document.querySelector("li:nth-of-type(2) span").textContent = "Item 6"`,
    stands: false,
  },
  {
    name: "a row rendered anew as an equal element stands where it stood",
    html: list("Item 1", "Item 2", "Item 3"),
    selector: "li:nth-of-type(2) button",
    change: `const row = document.querySelector("li:nth-of-type(2)"); row.replaceWith(row.cloneNode(true))`,
    stands: true,
  },
  {
    name: "alike controls in rows that read nothing are not told apart, not even as the same node",
    html: `<div><p><button>Delete</button></p><p><button>Delete</button></p></div>`,
    selector: "p:nth-of-type(1) button",
    stands: false,
  },
  {
    name: "a control like no other is the one read wherever it stands",
    html: `<p><span>Draft</span> <button>Save</button></p>`,
    selector: "button",
    label: "Save",
    change: `document.querySelector("span").textContent = "Sent"`,
    stands: true,
  },
  {
    name: "a control like no other that its selector finds in place of the one perceived is another",
    html: `<form><input aria-label="Name"></form>`,
    selector: "form input",
    label: "Name",
    change: `document.querySelector("input").replaceWith(Object.assign(document.createElement("input"), { ariaLabel: "Email" }))`,
    stands: false,
  },
]) {
  test(name, async (t) => {
    const page = await browser.open(t, html);
    const before = await read(page, selector);
    assert.equal(before.stands, null);
    if (change) await page.evaluate(change);

    const { tag, rowText, isAlike } = before;
    const after = await read(page, selector, { label, tag, rowText, isAlike });

    assert.deepEqual([after.exists, after.stands, after.rowError], [true, stands, null]);
  });
}

// A list keyed by index: each row element keeps its nodes and shows the item now at its place.
const KEYED = `${list("Item 1", "Item 2", "Item 3", "Item 4")}
  <script>
    window.drop = (item) => {
      const items = [...document.querySelectorAll("li span")].map((span) => span.textContent).filter((text) => text !== item);
      document.querySelectorAll("li").forEach((row, index) => index < items.length ? (row.firstChild.textContent = items[index]) : row.remove());
    };
  </script>`;

for (const [name, dropped, elsewhere] of [
  ["a node that a list keyed by index gives to the next row leaves its row to the node before it", "Item 2", true],
  ["a node whose row a list keyed by index dropped leaves that row nowhere", "Item 3", false],
]) {
  test(name, async (t) => {
    const page = await browser.open(t, KEYED);
    const selector = "li:nth-of-type(3) button";
    const { tag, rowText, isAlike, nodeIdentity } = await read(page, selector);
    await page.evaluate((item) => window.drop(item), dropped);

    const after = await read(page, selector, { label: "Delete", tag, rowText, isAlike });

    assert.deepEqual([after.nodeIdentity, after.stands, after.standsElsewhere], [nodeIdentity, false, elsewhere]);
  });
}

test("a target in a shadow root, open or closed, is found through its hosts and read over the composed tree", async (t) => {
  const page = await browser.open(
    t,
    `<ul>${["open", "closed"].map((mode) => `<li><x-row data-mode="${mode}"><span>${mode} row</span></x-row></li>`).join("")}</ul>
     <script>
       for (const row of document.querySelectorAll("x-row")) {
         row.attachShadow({ mode: row.dataset.mode }).innerHTML = "<slot></slot> <button>Delete</button>";
       }
     </script>`,
  );
  for (const [place, rowText] of [
    [1, "open row"],
    [2, "closed row"],
  ]) {
    const input = {
      selector: "button",
      hostCssChain: [`li:nth-of-type(${place}) > x-row`],
      containerSymbol: CONTAINER_KEY,
    };
    const before = await page.evaluate(probe, input);
    assert.deepEqual([before.exists, before.rowText, before.isAlike, before.centerHit], [true, rowText, true, true]);

    const target = { label: "Delete", tag: "button", rowText, isAlike: true };
    const after = await page.evaluate(probe, { ...input, target });
    assert.deepEqual([after.nodeIdentity, after.stands], [before.nodeIdentity, true]);
  }
});

test("before a typing, what is typed through a target may be quoted only where it goes into one field without a password", async (t) => {
  const page = await browser.open(
    t,
    `<style>.dots { -webkit-text-security: disc; }</style>
     <input id="name"> <textarea id="notes"></textarea> <input id="pin" class="dots"> <input id="pass" type="password">
     <label id="wrapsPassword">Password <input type="password"></label>
     <label id="forName" for="name">Name</label> <label id="forPass" for="pass">Pass</label>
     <label id="wrapsBox"><input type="checkbox"> Remember</label>
     <div id="one"><span>Email</span> <input></div>
     <div id="two"><input> <input></div>
     <div id="shadowed"></div> <div id="shadowedPassword"></div> <button id="button">Go</button>
     <div id="editor" contenteditable><p id="line">One</p><p>Two</p></div>
     <script>
       shadowed.attachShadow({ mode: "closed" }).innerHTML = "<input>";
       shadowedPassword.attachShadow({ mode: "closed" }).innerHTML = "<input> <input type=password>";
     </script>`,
  );
  const cases = [
    // [target, whether what is typed through it may be quoted]
    ["#name", true],
    ["#notes", true],
    ["#pin", false],
    ["#pass", false],
    ["#wrapsPassword", false],
    ["#forName", true],
    ["#forPass", false],
    ["#wrapsBox", false],
    ["#one", true],
    ["#two", false],
    ["#shadowed", true],
    ["#shadowedPassword", false],
    ["#button", false],
    ["#editor", true],
    ["#line", true],
    ["#missing", false],
  ];
  const read = (selector, typing) => page.evaluate(probe, { selector, typing, containerSymbol: CONTAINER_KEY });
  const shown = await Promise.all(cases.map(async ([selector]) => (await read(selector, true)).showsTyping));
  assert.deepEqual(
    cases.map(([selector]) => selector).filter((_, i) => shown[i]),
    cases.filter(([, shows]) => shows).map(([selector]) => selector),
  );
  // Not asked, it is not read.
  assert.equal((await read("#name", false)).showsTyping, false);
});

test("an element in the page's flow is read at one place of the page wherever the window stands; a fixed one is not", async (t) => {
  const page = await browser.open(
    t,
    `<p style="height: 1500px"></p><button id="flow">Delete</button>
     <button id="fixed" style="position: fixed; top: 10px; left: 10px">Top</button>
     <button id="unrendered" hidden>Gone</button><p style="height: 1500px"></p>`,
  );
  const readAt = async (y, selector) => {
    await page.evaluate((top) => scrollTo({ top, behavior: "instant" }), y);
    return page.evaluate(probe, { selector });
  };
  for (const [selector, moves] of [
    ["#flow", false],
    ["#fixed", true],
  ]) {
    const [atRest, scrolled] = [await readAt(0, selector), await readAt(900, selector)];
    assert.deepEqual([atRest.windowScroll.y, scrolled.windowScroll.y], [0, 900]);
    assert.equal(scrolled.pageOrigin.y - atRest.pageOrigin.y, moves ? 900 : 0, selector);
  }
  assert.equal((await readAt(0, "#unrendered")).pageOrigin, null);
});

// A menu element may answer `getBoundingClientRect` with its open panel's box, for what positions popups against it:
// the element is read where the browser lays it out, with no box where it has none, and pressed nowhere else.
test("an element whose class answers for its box with another's is read by its own box", async (t) => {
  const page = await browser.open(
    t,
    `<own-box-menu id="contents" style="display: contents"><p>Rename</p></own-box-menu>
     <own-box-menu id="block" style="display: block; width: 120px; height: 30px"><p>Share</p></own-box-menu>
     <div id="panel" style="position: fixed; left: 300px; top: 200px; width: 200px; height: 300px"></div>
     <script>
       customElements.define("own-box-menu", class extends HTMLElement {
         getBoundingClientRect() { return panel.getBoundingClientRect(); }
         getClientRects() { return panel.getClientRects(); }
       });
     </script>`,
  );
  const clickPoint = script("action_observation/js/click_point.js");
  const contents = await page.evaluate(probe, { selector: "#contents" });
  assert.deepEqual([contents.hasBox, contents.pageOrigin], [false, null]);
  assert.equal(await page.evaluate(clickPoint, { selector: "#contents", containerSymbol: CONTAINER_KEY }), null);

  const own = await page
    .locator("#block")
    .evaluate((host) => Element.prototype.getBoundingClientRect.call(host).toJSON());
  const block = await page.evaluate(probe, { selector: "#block" });
  assert.deepEqual([block.hasBox, block.pageOrigin], [true, { x: own.x, y: own.y }]);
  const point = await page.evaluate(clickPoint, { selector: "#block", containerSymbol: CONTAINER_KEY });
  assert.ok(point.y >= own.y && point.y <= own.y + own.height, JSON.stringify(point));
});
