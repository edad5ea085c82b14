import assert from "node:assert/strict";
import { test } from "node:test";
import { executorScript, useBarePages } from "./support.js";

const open = useBarePages();
const runSnippet = executorScript("code/run_snippet");

async function snippetRunner(t) {
  const page = await open(
    t,
    `<title>Shop</title><ul><li>a<li><b>b</b></ul><button onclick="this.remove()">Buy</button>`,
  );
  // Targets that no check held: each is its locator alone.
  const targets = [page.locator("button"), page.locator("b")];
  return { page, run: (code) => runSnippet(page, targets, code, [null, null], {}) };
}

test("a snippet's result comes back as text", async (t) => {
  const { run } = await snippetRunner(t);
  for (const [code, expected] of [
    ["await page.title()", { kind: "undefined" }],
    ["return page.title()", { kind: "string", value: "Shop" }],
    ["return page.evaluate(() => ({ close: 2 }))", { kind: "json", value: '{\n  "close": 2\n}' }],
    ["return page.locator('li').filter({ has: target(1) }).count()", { kind: "json", value: "1" }],
    ["return (await page.locator('li').allTextContents()).join()", { kind: "string", value: "a,b" }],
    ["return page.viewportSize().width", { kind: "json", value: "1280" }],
    ["return () => {}", { kind: "json", value: null }],
  ]) {
    assert.deepEqual(await run(code), expected, code);
  }
  await assert.rejects(run("target(2)"), { message: "Resolved target index 2 is unavailable for this action." });
});

test("nothing that a snippet reaches can be closed", async (t) => {
  const { page, run } = await snippetRunner(t);
  await run(`const context = page.context();
    await context.close();
    await context.browser().close();
    await target(0).page().close();
    context.pages().forEach((each) => each.close());
    await (await (await page.$("b")).ownerFrame()).page().close();`);
  assert.equal(await page.title(), "Shop");
});

test("operations that a snippet left running are awaited, and their unhandled failures reported", async (t) => {
  const { page, run } = await snippetRunner(t);
  await run("page.title().then(() => { target(0).click(); })");
  assert.equal(await page.locator("button").count(), 0);

  const failing = "page.evaluate(() => { throw new Error('boom'); })";
  await assert.rejects(run(`${failing}; return 1`), /boom/);
  await assert.rejects(run(`${failing}.then(() => {})`), /boom/);
  assert.equal(
    (await run(`${failing}.catch(() => {}); try { await ${failing}; } catch { return "met"; }`)).value,
    "met",
  );
});
