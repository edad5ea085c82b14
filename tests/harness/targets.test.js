import assert from "node:assert/strict";
import { test } from "node:test";
import { findElement, targetOf } from "../../harness/decision-service/index.js";
import { Browsers } from "../../harness/sdk-host/index.js";

const BODY = "html[1]>html[1]>body[1]";

test("a query picks the one element that is meant", () => {
  const element = (path, more) => ({ path: `${BODY}>${path}`, tag: path.match(/(\w+)\[\d+\]$/)[1], ...more });
  const elements = [
    element("label[1]", { text: "Name" }),
    element("input[1]", { semantic_hints: { label: "Name" }, attrs: { id: "name", type: "email" } }),
    element("div[1]", { text: "Card" }),
    element("div[1]>>S>>span[1]", { text: " Card\n" }),
    element("button[1]", { text: "Remove" }),
    element("button[1]>b[1]", { text: "Remove" }),
    element("button[2]", { attrs: { "aria-label": "Remove" } }),
  ];
  const find = (query) => elements.indexOf(findElement({ perception: { elements } }, query));
  const cases = [
    ["Name", 1],
    ["#name", 1],
    [{ type: "email" }, 1],
    [{ tag: "label", text: "Name" }, 0],
    [/^Ca/, 3],
    [{ text: "Remove", nth: 1 }, 6],
    [({ tag }) => tag === "b", 5],
  ];
  for (const [query, index] of cases) assert.equal(find(query), index);
  assert.throws(() => find("Remove"), /several elements match 'Remove'/);
  assert.throws(() => find("Nam"), /no element matches 'Nam'/);
  assert.throws(() => find({ text: "Remove", nth: 2 }), /no element matches/);
});

test("a locator plan leads through shadow roots and frames, past look-alikes", async (t) => {
  const browsers = new Browsers();
  t.after(() => browsers.closeAll());
  const page = await (await browsers.launch()).newPage();
  const shadow = (html) => `<div><template shadowrootmode=open>${html}</template></div>`;
  const frame = (html) => `<iframe srcdoc='${html}'></iframe>`;
  await page.setContent(
    `<b>top</b>${frame("<b>decoy</b>")}${frame(`<b>framed</b>${shadow("<b>framed shadow</b>")}`)}` +
      shadow("<b>decoy</b>") +
      shadow(`<b>shadow</b>${frame("<b>frame in shadow</b>")}`),
  );
  const cases = [
    ["b[1]", "top", false, false],
    ["div[2]>>S>>b[1]", "shadow", true, false],
    ["iframe[2]>>F>>html[1]>body[1]>b[1]", "framed", false, true],
    ["iframe[2]>>F>>html[1]>body[1]>div[1]>>S>>b[1]", "framed shadow", true, true],
    ["div[2]>>S>>iframe[1]>>F>>html[1]>body[1]>b[1]", "frame in shadow", false, true],
  ];
  for (const [path, ...expected] of cases) {
    const { locatorSteps, inShadowRoot, insideFrame } = targetOf({ path: `${BODY}>${path}`, tag: "b", selector: "b" });
    const locator = locatorSteps.reduce((scope, { op, selector }) => scope[op](selector), page);
    assert.deepEqual([await locator.textContent(), inShadowRoot, insideFrame], expected);
  }
});
