// The text helpers that every page script shares, which need no page.

import assert from "node:assert/strict";
import { test } from "node:test";
import { collapse, collapsedCut, cut } from "../../src/browser_assets/js/common/strings.js";

test("a text collapses as the white space rule says, whether it is looked through or replaced", () => {
  const collapsedAlready = "x".repeat(31) + " " + "y".repeat(32);
  const texts = [
    "Delete",
    "Add to cart",
    " Delete",
    "Delete ",
    "Add  to cart",
    "Add\tto\ncart\r",
    "\u00a0Save\u2003now\u3000",
    "caf\u00e9  bar",
    "\u0001 a",
    " ",
    "",
    collapsedAlready,
    `${collapsedAlready}z`,
    `${collapsedAlready}  z`,
  ];
  for (const text of texts) assert.equal(collapse(text), text.replace(/\s+/g, " ").trim(), JSON.stringify(text));
  assert.equal(collapse(null), "");
  assert.equal(collapse(undefined), "");
});

test("the collapse of a long text's beginning, cut, is the cut collapse of the whole text", () => {
  const limit = 100;
  const pieces = ["word", " ", "\n\t  ", "\u00a0", "😀", "é", "x".repeat(97), " ".repeat(300)];
  // Runs of white space and surrogate pairs land on every boundary at which the beginning is taken.
  const texts = [
    " ".repeat(4 * limit) + "late start",
    " ".repeat(20 * limit),
    "a".repeat(limit - 1) + "😀" + "b".repeat(5 * limit),
    "a ".repeat(3 * limit),
    "x".repeat(60) + " ".repeat(4 * limit) + "tail ".repeat(limit),
    // The beginning ends inside the pair that the cut must not split.
    "x".repeat(limit - 2) + " ".repeat(3 * limit + 1) + "😀".repeat(limit),
    "a" + " ".repeat(4 * limit - 2) + "b" + " ".repeat(20 * limit) + "c",
  ];
  let seed = 7;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let n = 0; n < 300; n++) {
    let text = "";
    while (text.length < 2 + (next() % 3000)) text += pieces[next() % pieces.length];
    texts.push(text);
  }
  for (const text of texts) assert.equal(collapsedCut(text, limit), cut(collapse(text), limit), JSON.stringify(text));
});
