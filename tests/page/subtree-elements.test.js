// What a scroll container holds in the flat tree: its own subtree with its shadow trees, and what its slots show, each
// element once, however many rows a component slots into it and however deep a row slots its own content.

import assert from "node:assert/strict";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { joinScript } from "../../cmake/join-script.js";
import { useBrowser } from "./support.js";

const browser = useBrowser();
const subtreeElements = new Function(
  `return (${joinScript(fileURLToPath(new URL("./probes/subtree_elements.js", import.meta.url)))})`,
)();

const ROWS = 300;
const range = (count) => Array.from({ length: count }, (_, index) => index);

// A list whose shadow root holds the scroller and slots the rows into it; each row slots its label into a cell of its
// own shadow root, and the last one holds a group that forwards its own child into that cell, beside a tag of that
// shadow root that slots a mark of its own.
const list = `
  <x-list id="list">
    ${range(ROWS)
      .map((index) => `<x-row id="row-${index}"><b id="label-${index}">Row ${index}</b></x-row>`)
      .join("")}
    <x-row id="last"><x-group id="group"><i id="inner">Last</i></x-group></x-row>
  </x-list>
  <p id="outside">Outside</p>
  <script>
    const shadow = (element, html) => (element.attachShadow({ mode: "open" }).innerHTML = html);
    shadow(document.getElementById("list"), '<div id="scroller" style="overflow: auto; height: 200px"><slot id="rows"></slot></div>');
    for (const row of document.querySelectorAll("x-row")) shadow(row, '<span id="cell"><slot></slot></span>');
    shadow(document.getElementById("group"), '<slot id="forward"></slot>');
    const last = document.getElementById("last").shadowRoot;
    last.innerHTML += '<x-tag id="tag"><u id="mark">New</u></x-tag>';
    shadow(last.getElementById("tag"), '<slot id="tagged"></slot>');
  </script>`;

test("a scroller's slotted rows and what they slot are each taken once, and nothing outside", async (t) => {
  const page = await browser.open(t, list);
  const found = await page.evaluate(subtreeElements, { path: ["#list", "#scroller"] });
  const rows = range(ROWS).flatMap((index) => [`row-${index}`, "cell", "slot", `label-${index}`]);
  const last = ["last", "cell", "slot", "tag", "tagged", "mark", "group", "forward", "inner"];
  assert.deepEqual(found, ["scroller", "rows", ...rows, ...last]);
});

test("an element that a scroller's own content slots is taken once, with the scroller's subtree", async (t) => {
  const page = await browser.open(t, list);
  const found = await page.evaluate(subtreeElements, { path: ["#last"] });
  assert.deepEqual(found, ["last", "cell", "slot", "tag", "tagged", "mark", "group", "forward", "inner"]);
});
