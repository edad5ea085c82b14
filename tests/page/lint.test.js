// The lint of page scripts: a direct call of a method that a page may replace is refused, on any receiver but the kept
// globals and `natives`.

import assert from "node:assert/strict";
import { test } from "node:test";
import { ESLint } from "eslint";

const PAGE_SCRIPT = "src/browser_assets/js/common/sample.js";

async function refusedCalls(lines) {
  const [{ messages }] = await new ESLint().lintText(lines.join("\n"), { filePath: PAGE_SCRIPT });
  const refused = messages.filter(({ ruleId }) => ruleId === "no-restricted-syntax");
  return [...new Set(refused.map(({ line }) => lines[line - 1]))];
}

test("a page script calls the methods of built-in prototypes through natives, and nothing else stands in its way", async () => {
  const refused = [
    "text.trim();",
    "/x/.test(text);",
    "pattern.exec(text);",
    'text.replace(/x/g, "");',
    'text["toLowerCase"]();',
    "value.toString(16);",
    "promise.then(resolve);",
    "list.map(String);",
    "fn.call(null, 1);",
    "element?.getAttribute('role').trim();",
  ];
  const allowed = [
    "natives.trim(text);",
    "natives.test(/x/, text);",
    'natives.replace(text, /x/g, "");',
    "Math.max(1, 2);",
    "Object.keys(text);",
    "Number.isFinite(1);",
    "String.fromCodePoint(65);",
    "Reflect.apply(fn, null, []);",
    "this.map();",
    "map.get(key);",
    "element.getBoundingClientRect();",
  ];
  const declarations = "/* global text, pattern, value, promise, list, fn, element, map, key, resolve */";
  const found = await refusedCalls([declarations, ...refused, ...allowed]);
  assert.deepEqual(found, refused);
});
