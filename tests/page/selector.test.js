import assert from "node:assert/strict";
import { test } from "node:test";
import { CONTAINER_KEY, useBrowser } from "./support.js";

const browser = useBrowser();

// The element asked about is the one with the attribute "it".
const CASES = [
  ['<p id="intro" it>', "#intro"],
  ['<p id="1st" it>', "#\\31 st"],
  ['<p id="ember42" it>', "p#ember42"],
  // The ids that a framework gives its components as they mount are made anew when they mount again.
  ['<button id="_r_1f_" aria-label="Sort" it>', 'button[aria-label="Sort"]'],
  ['<button id="_R_2kl_" class="menu" it>', "button.menu"],
  ['<p id="row-1234" class="lead" it>', "p.lead"],
  ['<div class="a"><p id="twin"></p></div><div class="b"><p id="twin" it></p></div>', "div.b > p#twin"],
  ['<button data-testid="a"></button><button class="x" data-testid="b" it>', 'button[data-testid="b"]'],
  ['<p data-other="o" data-id="7" data-state="open" it>', 'p[data-id="7"]'],
  ['<p class="is-active css-1x2y3z menuOpen 12 button-primary" it>', "p.button-primary"],
  ['<p class="a"></p><p class="b"></p><p class="a b" it>', "p.a.b"],
  ['<a aria-label="Page 12" class="x" it>', 'a[aria-label="Page 12"]'],
  ['<a aria-label="Inbox 20431" class="x" it>', "a.x"],
  ['<a title="Ann (online)" class="x" it>', "a.x"],
  ['<a href="/docs?utm_source=x" class="x" it>', "a.x"],
  ['<img src="/app.3fa9c1.png" class="x" it>', "img.x"],
  ["<p title='say \"hi\"\nnow' it>", 'p[title="say \\"hi\\"\\A now"]'],
  // A try that occurs twice, here `input[value="b"]`, takes its later place.
  ['<input type="radio" name="n" value="a"><input type="radio" name="n" value="b" it>', 'input[name="n"][value="b"]'],
  ['<input type="TEXT"><input type="text" it>', "body:nth-of-type(1) > input:nth-of-type(2)"],
  ['<input type="password"><input type="password" value="hunter2" it>', "body:nth-of-type(1) > input:nth-of-type(2)"],
  ['<ul id="menu"><li class="x" it></ul><ul><li class="x"></ul>', "#menu > li.x"],
];

test("prefers what is stable, and shuns what is generated, stateful or secret", async (t) => {
  const page = await browser.open(t, "");
  for (const [markup, expected] of CASES) {
    const selector = await page.evaluate(
      ([key, html]) => {
        document.body.innerHTML = html;
        return window[Symbol.for(key)].__safeCssSelector(document.querySelector("[it]"));
      },
      [CONTAINER_KEY, markup],
    );
    assert.equal(selector, expected, markup);
  }
});

test("an element among others at the top of a shadow root is told apart from those below them", async (t) => {
  const page = await browser.open(t, "");
  const selectors = await page.evaluate((key) => {
    const root = document.body.appendChild(document.createElement("div")).attachShadow({ mode: "open" });
    root.innerHTML = '<p></p><section><p></p><p></p></section><p></p><p class="note"></p><p class="note"></p>';
    const select = window[Symbol.for(key)].__safeCssSelector;
    return [...root.children].filter((element) => element.tagName === "P").map((element) => select(element));
  }, CONTAINER_KEY);
  assert.deepEqual(selectors, [
    "p:nth-of-type(1):not(* > *)",
    "p:nth-of-type(2):not(* > *)",
    "p:nth-of-type(3):not(* > *)",
    "p:nth-of-type(4):not(* > *)",
  ]);
});

/** Fills the body and a shadow root with look-alike trees, and answers the selectors that the browser disagrees with. */
function wrongSelectorsInRandomTrees(key) {
  let seed = 1;
  const pick = (choices) => choices[(seed = (seed * 48271) % 2147483647) % choices.length];
  const attributes = [
    ["class", ["a", "A", "a b", "b c", "w-1/2", "open"]],
    ["type", ["text", "TEXT"]],
    ["data-id", ["1", "2", 'q"\\', "line\nbreak", "cr\rhere"]],
    ["data-x:y", ["1"]],
    ["role", ["row", "cell"]],
    ["id", ["x123", "y456"]],
    // Addresses that may change give no piece, and elements that differ by them alone share their traits.
    ["href", ["/item/123", "/item/456", "/about", "#"]],
    ["src", ["/a.3fa9c1.png", "/b.png"]],
  ];
  function grow(parent, depth) {
    for (let count = pick([2, 3, 4]); depth > 0 && count > 0; count--) {
      const element = pick([
        () => document.createElement(pick(["div", "span", "button"])),
        () => document.createElementNS("http://www.w3.org/2000/svg", pick(["g", "foreignObject"])),
      ])();
      for (const [name, values] of [pick(attributes), pick(attributes)]) element.setAttribute(name, pick(values));
      grow(parent.appendChild(element), depth - 1);
    }
  }
  const shadowRoot = document.body.appendChild(document.createElement("div")).attachShadow({ mode: "closed" });
  grow(document.body, 5);
  // Elements at the top of a shadow root, as a component renders its template, have the root for their parent.
  grow(shadowRoot, 2);
  grow(shadowRoot.appendChild(document.createElement("main")), 4);

  const select = window[Symbol.for(key)].__safeCssSelector;
  const memo = new WeakMap();
  return [document, shadowRoot].flatMap((root) =>
    [...root.querySelectorAll("*")].flatMap((element) => {
      const selector = select(element, memo);
      const matches = root.querySelectorAll(selector);
      return matches.length === 1 && matches[0] === element && selector === select(element) ? [] : selector;
    }),
  );
}

test("every selector finds exactly its element in the browser's own engine", async (t) => {
  const page = await browser.open(t, "");
  assert.deepEqual(await page.evaluate(wrongSelectorsInRandomTrees, CONTAINER_KEY), []);

  await page.setContent("<body>"); // no doctype: ids and classes match without regard to case
  assert.equal(await page.evaluate(() => document.compatMode), "BackCompat");
  assert.deepEqual(await page.evaluate(wrongSelectorsInRandomTrees, CONTAINER_KEY), []);
});
