import assert from "node:assert/strict";
import { test } from "node:test";
import { TEXT_INDEX_REQUEST, scripts } from "./scan.js";
import { useBrowser } from "./support.js";

const browser = useBrowser();
const bundleOf = (page, ...selectors) =>
  page.evaluate(
    scripts.searchBundle,
    selectors.map((selector) => ({ selector })),
  );

test("the search bundle gathers every text that could name an element", async (t) => {
  const page = await browser.open(
    t,
    `<style>b::after { content: "new" }</style><p id="hint">Saves a draft</p>
     <div id="save" title="Save" aria-describedby="hint"><b class="icon">Save</b></div><input list="l">
     <datalist id="l"><option value="one"><option>two</option></datalist>
     <script>save.attachShadow({ mode: "closed" }).innerHTML = "<style>p {}</style>Inner <slot></slot>"</script>`,
  );
  const { flat, sources } = await bundleOf(page, "#save", "input", "#absent", "not a [selector");
  assert.deepEqual(sources["#save"], [
    { src: "id", value: "save", own: true },
    { src: "title", value: "Save", own: true },
    { src: "aria-describedby", value: "hint", own: true },
    { src: "class", value: "icon" },
    { src: "pseudo", value: "new" },
    { src: "text", value: "Save" },
    { src: "aria-describedby", value: "Saves a draft" },
    { src: "shadow", value: "Inner" },
  ]);
  assert.deepEqual(flat, { "#save": "save Save hint icon new Saves a draft Inner", input: "one two" });
});

test("each listed element is the one that the document's selector lookup finds, however many rows share a parent", async (t) => {
  const page = await browser.open(
    t,
    `<ul id="list">${"<li>row</li>".repeat(500)}<li>last</li></ul>
     <ul class="twin"><li>b0</li><li>b1</li></ul><ul class="twin"><li>c0</li><li>c1</li><li>c2</li></ul>
     <div id="dup"><p>d0</p></div><div id="dup"><p>e0</p><p>e1</p></div>
     <div id="mixed"><span>html</span></div><section id="upper"><span>lower</span></section>
     <script>
       mixed.prepend(document.createElementNS("http://www.w3.org/2000/svg", "span"));
       mixed.firstChild.textContent = "svg";
       upper.prepend(document.createElementNS("http://www.w3.org/1999/xhtml", "SPAN"));
       upper.firstChild.textContent = "upper";
     </script>`,
  );
  const selectors = [
    "#list > li:nth-of-type(501)",
    "#list > li:nth-of-type(502)",
    "body:nth-of-type(1) > ul:nth-of-type(1) > li:nth-of-type(2)",
    "ul.twin > li:nth-of-type(3)",
    "ul.twin > li:nth-of-type(1)",
    "#dup > p:nth-of-type(2)",
    "#dup > p:nth-of-type(1)",
    "#mixed > span:nth-of-type(1)",
    "#upper > span:nth-of-type(1)",
    "#absent > li:nth-of-type(1), #list > li:nth-of-type(3)",
    "#list > > li:nth-of-type(1)",
  ];
  const { sources } = await bundleOf(page, ...selectors);
  const read = selectors.map((selector) => sources[selector]?.find(({ src }) => src === "text")?.value ?? null);
  const found = await page.evaluate((selectors) => {
    const textOf = (selector) => {
      try {
        return document.querySelector(selector)?.textContent.trim() ?? null;
      } catch {
        return null;
      }
    };
    return selectors.map(textOf);
  }, selectors);
  assert.deepEqual(read, found);
  assert.deepEqual(found.slice(0, 4), ["last", null, "row", "c2"]);
});

test("an element borrows the name of its owner and the text beside it", async (t) => {
  const page = await browser.open(
    t,
    `<a href="/cart" title="Cart"><i>3</i></a>
     <p>Far away ${"word ".repeat(30)}<br><span>Volume</span><button id="down"></button><button id="up"></button></p>`,
  );
  const bundle = await bundleOf(page, "i", "#down", "#up", "p");
  assert.deepEqual(bundle.ownerNames, { i: "Cart" });
  assert.equal(bundle.flat.i, undefined);
  assert.deepEqual(bundle.neighborLabels["#down"], { value: "Volume", dir: "left", others: ["#up"] });

  assert.equal((await page.evaluate(scripts.searchBundle, [{ selector: "i", isSelf: false }])).flat.i, "Cart");
  assert.deepEqual((await bundleOf(page, "i", "a")).ownerNames, {});
});

test("a heading and an element's own text are read through the components in them", async (t) => {
  const page = await browser.open(
    t,
    `<script>
       customElements.define("x-title", class extends HTMLElement {
         connectedCallback() {
           this.attachShadow({ mode: "closed" }).innerHTML = "<style>b {}</style><b>Fresh fruit</b>";
         }
       });
     </script>
     <h2><x-title></x-title></h2><p>Pears</p><button id="buy"><x-title></x-title></button>`,
  );
  const entries = await page.evaluate(scripts.textIndex, TEXT_INDEX_REQUEST);
  assert.equal(entries.find(({ text }) => text === "Pears")?.heading, "Fresh fruit");
  const { sources } = await bundleOf(page, "#buy");
  assert.deepEqual(
    sources["#buy"].filter(({ src }) => src === "text"),
    [{ src: "text", value: "Fresh fruit" }],
  );
});

test("gibberish is dropped only when there is too much of it", async (t) => {
  const paragraph = (id, tokens) => `<p id="${id}" title="${"xk7qz9wvb3 ".repeat(tokens)}café 123456789"></p>`;
  const page = await browser.open(t, paragraph("a", 2000) + paragraph("b", 2001));
  const { flat } = await bundleOf(page, "#a", "#b");
  assert.match(flat["#a"], /xk7qz9wvb3/);
  assert.equal(flat["#b"], "café 123456789");
});

test("the text index lists visible texts and values in composed order, within its budgets", async (t) => {
  const page = await browser.open(
    t,
    `<h1>Title</h1><p>Own  <b>bold</b> text</p><p hidden>Hidden</p><p>x</p>
     <div style="display: contents"><p>Wrapped</p><p hidden>Hidden too</p></div>
     <input value="typed"><input type="checkbox" value="on"><select><option>First<option selected>Second</select>
     <div id="host"><i slot="s">Slotted</i><i>Unslotted</i></div>
     <script>host.attachShadow({ mode: "closed" }).innerHTML = "<slot name=s></slot><u>Shadow</u>"</script>`,
  );
  const index = (limits) => page.evaluate(scripts.textIndex, { ...TEXT_INDEX_REQUEST, ...limits });
  const entries = await index();
  assert.deepEqual(
    entries.map(({ text, heading, isValue }) => [text, heading, isValue]),
    [
      ["Title", "", undefined],
      ["Own text", "Title", undefined],
      ["bold", "Title", undefined],
      ["Wrapped", "", undefined],
      ["typed", "", true],
      ["Second", "", true],
      ["Slotted", "", undefined],
      ["Shadow", "", undefined],
    ],
  );
  assert.equal(await page.locator(entries[2].selector).textContent(), "bold");
  assert.ok(entries.every(({ x, y, width, height }) => [x, y, width, height].every(Number.isInteger)));

  const texts = async (limits) => (await index(limits)).map(({ text }) => text);
  assert.deepEqual(await texts({ maxEntries: 2, maxTextChars: 4 }), ["Titl", "Own"]);
  assert.deepEqual(await texts({ maxTotalTextChars: 12 }), ["Title"]);
});

test("texts are measured with the browser's own geometry, and the page keeps its own", async (t) => {
  const page = await browser.open(
    t,
    `<p><span>Volume</span><button></button></p>
     <script>Element.prototype.getBoundingClientRect = () => new DOMRect()</script>`,
  );
  const [entry] = await page.evaluate(scripts.textIndex, TEXT_INDEX_REQUEST);
  assert.deepEqual([entry?.text, entry?.x], ["Volume", 8]);
  assert.equal((await bundleOf(page, "button")).neighborLabels.button.dir, "left");
  assert.equal(await page.evaluate(() => document.body.getBoundingClientRect().width), 0);
});
