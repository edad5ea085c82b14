// The text helpers that every page script shares, which need no page.

import assert from "node:assert/strict";
import { test } from "node:test";
import { collapse } from "../../src/browser_assets/js/common/strings.js";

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
