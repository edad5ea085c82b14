import assert from "node:assert/strict";
import { test } from "node:test";
import { useBrowser } from "../support.js";
import { BODY, capture } from "./support.js";

const browser = useBrowser();
const captureOf = async (t, html) => capture(await browser.open(t, html));

test("a text is rendered when it is painted, in the viewport or not", async (t) => {
  const { units } = await captureOf(
    t,
    `<div style="opacity: 0"><p>no</p></div><div hidden><p>no</p></div><p style="content-visibility: hidden">no</p>` +
      `<div style="content-visibility: hidden"><p>no</p></div>` +
      `<div style="visibility: hidden">no<p style="visibility: visible">yes</p></div>` +
      `<details><p>no</p></details><p style="display: contents">yes</p><p style="margin-top: 5000px">yes</p>`,
  );
  assert.equal(units.length, 9);
  assert.deepEqual(
    units.map(({ rendered }) => (rendered ? "yes" : "no")),
    units.map(({ sourceText }) => sourceText),
  );
});

test("a text with neither a box of its own nor a line box with an area has no rendered state", async (t) => {
  const { units } = await captureOf(t, `<div><span style="display: contents">   </span>word</div>`);
  assert.deepEqual(
    units.map(({ sourceText, rendered }) => [sourceText, rendered]),
    [
      ["   ", undefined],
      ["word", true],
    ],
  );
});

test("a value takes the heading around it, and a link the only one inside it", async (t) => {
  const { unit } = await captureOf(
    t,
    `<h3><i>inner</i></h3><p role="Heading" aria-level="9">odd level</p><p role="heading" aria-level="5">five</p>
     <a href="/one" title="tip"><h2>a</h2><p role="note"></p></a><a href="/two"><h2>b</h2><h2>c</h2></a>`,
  );
  assert.deepEqual(
    ["inner", "odd level", "five", "/one", "tip", "/two"].map((text) => unit(text).headingLevel),
    [3, 2, 5, 2, undefined, undefined],
  );
  assert.equal(unit("/one").headingPath, `${BODY}/a[1]/h2[1]`);
});

test("paint tells the pinning, the clipping and the style of a text", async (t) => {
  const { unit } = await captureOf(
    t,
    `<div style="position: sticky"><p>sticky</p><p style="position: fixed">fixed in sticky</p></div>
     <div style="position: fixed"><p style="position: sticky">sticky in fixed</p></div>
     <div style="height: 30px; overflow: hidden"><div style="height: 40px">fits</div><div>cut off</div></div>
     <div style="width: 5px; overflow: hidden">cuts itself</div>
     <div style="display: flex; gap: 4px"><b>bold</b><i style="font-weight: 600; font-size: 21px">both</i></div>`,
  );

  const anchors = ["sticky", "fixed in sticky", "sticky in fixed", "fits"].map((text) => unit(text).paint.anchor);
  assert.deepEqual(anchors, ["sticky", "fixed", "fixed", undefined]);
  const clipped = ["fits", "cut off", "cuts itself"].map((text) => unit(text).paint.clipped);
  assert.deepEqual(clipped, [undefined, true, undefined]);
  assert.deepEqual(
    ["bold", "both", "fits"].map((text) => unit(text).paint.style),
    ["b", "bi", undefined],
  );
  assert.deepEqual(
    [unit("both").fontSize, unit("both").rect.explicitGap, unit("fits").rect.explicitGap],
    [21, true, false],
  );
});

test("boxes stay the same when the window and a pane scroll", async (t) => {
  const page = await browser.open(
    t,
    `<body style="margin: 0; width: 3000px; height: 3000px"><div style="height: 100px; overflow: auto">
       <p style="margin: 400px 0 0 10px; width: 200px; height: 50px">far</p></div>`,
  );
  const before = (await capture(page)).unit("far");
  await page.evaluate(() => {
    window.scrollTo(70, 500);
    document.querySelector("div").scrollTop = 300;
  });
  const { unit, pageGeometry } = await capture(page);

  assert.deepEqual(unit("far").rect, { top: 400, right: 210, bottom: 450, left: 10, fontSize: 16, explicitGap: false });
  assert.deepEqual(unit("far").paint.textRect, before.paint.textRect);
  assert.deepEqual(pageGeometry, { viewport: [1280, 720], document: [3000, 3000], scroll: [70, 500], dpr: 1 });
});
