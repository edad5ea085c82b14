// The actions that work on the page as a whole: code snippets and navigation.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, executeCode, goBack, navigate, openPage } from "../../harness/testing/index.js";
import { act, appendFrame, assertOutcomes } from "./actions.js";

test("a snippet returns values, cannot close the page, and cannot hide a failure", async (t) => {
  const rig = await openPage(t, `<title>Shop</title><button>Buy</button>`);

  const outcomes = await act(
    rig,
    [
      executeCode("return page.title();"),
      executeCode("return { label: await target(0).textContent() };", ["Buy"]),
      executeCode("const context = page.context();\nawait context.close();\nawait context.browser().close();"),
      executeCode(`page.click("#missing", { timeout: 1 });\nreturn "fine";`),
    ],
    executeCode("1;\n".repeat(11)),
    executeCode("await page.goto('about:blank');"),
  );

  assertOutcomes(outcomes, [
    "ok: Shop",
    `ok: {\n  "label": "Buy"\n}`,
    "ok: OK (no return value)",
    /^failed: Code execution error: .*Timeout 1ms exceeded/,
    "failed: Code too long: 11 lines (max 10)",
    `failed: Forbidden pattern: "page.goto"`,
  ]);
  assert.equal(await rig.page.title(), "Shop");
});

test("navigate and goBack move the page", async (t) => {
  const rig = await openPage(t, "<title>First</title><p>First page</p>");
  const [first, second] = [rig.page.url(), rig.site.page("<title>Second</title><p>Second page</p>")];

  const outcomes = await act(rig, navigate(second), goBack(), navigate("no such address"));

  assertOutcomes(outcomes, [
    `ok: Navigated to ${second}`,
    `ok: Went back to the previous page (${first}).`,
    /^failed: Execution error: .*invalid URL/,
  ]);
  assert.deepEqual(
    rig.service.received("decide").map(({ perception }) => perception.title),
    ["First", "Second", "First", "First"],
  );
});

// The page that held the click's record is gone after the release: that is the click's own doing, not a lost record.
test("a click on a link or on a button that leaves the page is done", async (t) => {
  for (const leave of [
    (next) => `<a href="${next}" target="_blank">Next</a>`,
    (next) => `<button onclick="location.href = '${next}'">Next</button>`,
  ]) {
    const rig = await openPage(t, "<title>First</title>" + leave("{next}"));
    const next = rig.site.page("<title>Second</title><p>Second page</p>");
    await rig.page.evaluate((html) => (document.body.innerHTML = html), leave(next));

    const outcomes = await act(rig, click("Next"));

    assertOutcomes(outcomes, [/^ok: Clicked "Next" at /]);
    assert.equal(await rig.page.title(), "Second");
  }
});

// The record is looked for in the link's own frame, which shows the next page by then, also where that page is of the
// top document's site and no longer of the frame's own process. The press goes where the scan found the link.
test("a click on a link that takes its frame to another page is done", async (t) => {
  for (const crossSite of [false, true]) {
    const rig = await openPage(t, "<title>First</title>");
    const next = rig.site.page("<p>Second page</p>");
    const link = rig.site.page(`<a href="${next}">Next</a>`);
    const framed = crossSite ? rig.site.crossSiteUrl(link) : link;
    await appendFrame(rig.page, framed);

    const outcomes = await act(rig, click("Next"));

    assertOutcomes(outcomes, [/^ok: Clicked "Next" at \(\d+,\d+\) \+offset\([\d.]+,[\d.]+\)$/]);
    assert.equal(rig.page.frames()[1].url(), next);
  }
});

// A frame that its own button takes away, as a consent dialog does, goes with the click's record: the click is done.
test("a click on a button that removes its own frame is done", async (t) => {
  const rig = await openPage(t, "<title>First</title>");
  const dialog = rig.site.page(`<button onclick="parent.postMessage('accepted', '*')">Accept all</button>`);
  await rig.page.evaluate(() => addEventListener("message", () => document.querySelector("iframe").remove()));
  await appendFrame(rig.page, dialog);

  const outcomes = await act(rig, click("Accept all"));

  assertOutcomes(outcomes, [/^ok: Clicked "Accept all" at \(\d+,\d+\) \+offset\([\d.]+,[\d.]+\)$/]);
  assert.equal(rig.page.frames().length, 1);
});
