import assert from "node:assert/strict";
import { test } from "node:test";
import { scripts } from "./scan.js";
import { useBrowser } from "./support.js";

const browser = useBrowser();
const sized = (width, height, css = "") =>
  `<style>body { margin: 0 } ${css}</style><div style="width: ${width}px; height: ${height}px"></div>`;

test("the geometry tells what scrolls and how far, and leaves the position alone", async (t) => {
  const cases = [
    [sized(2280, 3000), { useBodyScroll: false, effectiveMaxScrollX: 1000 }],
    [
      sized(2280, 3000, "html { overflow-x: hidden } body { overflow-x: hidden }"),
      { useBodyScroll: false, effectiveMaxScrollX: 0 },
    ],
    [
      sized(100, 3000, "html { overflow: hidden } body { height: 100vh; overflow: auto }"),
      { useBodyScroll: true, effectiveMaxScrollX: 0 },
    ],
  ];
  for (const [html, expected] of cases) {
    const page = await browser.open(t, html);
    const { useBodyScroll, effectiveMaxScrollX } = await page.evaluate(scripts.geometry, { hostManaged: true });
    assert.deepEqual({ useBodyScroll, effectiveMaxScrollX }, expected);

    await page.evaluate(scripts.scrollStep, { x: 0, y: 500, useBodyScroll });
    await page.evaluate(scripts.geometry);
    const { currentX, currentY, newMaxY } = await page.evaluate(scripts.postScan, { useBodyScroll });
    assert.deepEqual([currentX, currentY, newMaxY], [0, 500, 2280]);
  }
});

test("a step reports where the page really is, and restoring gets round a disabled scrollTo", async (t) => {
  const page = await browser.open(t, sized(100, 3000));
  async function step(y, dispatchScroll) {
    const { scrollOk, actualY, attempts } = await page.evaluate(scripts.scrollStep, { x: 0, y, dispatchScroll });
    return [scrollOk, actualY, attempts];
  }
  assert.deepEqual(await step(400, true), [true, 400, 1]);
  assert.deepEqual(await step(800, false), [false, 400, 0]);
  await page.evaluate(() => void (window.scrollTo = () => {}));
  assert.deepEqual(await step(800, true), [false, 400, 5]);

  assert.deepEqual(await page.evaluate(scripts.scrollRestore, { x: 0, y: 100 }), { ok: true, x: 0, y: 100 });
  assert.deepEqual(await page.evaluate(scripts.scrollRestore, { x: 0, y: 9000 }), { ok: false, x: 0, y: 2280 });
});

test("settling waits for the page to stop moving, and ends without animation frames too", async (t) => {
  const page = await browser.open(t, sized(100, 3000));
  const settle = `(${scripts.lockAndSettle})({ settleMs: 60000 })`;
  const glide = "(function glide() { scrollBy(0, 50); if (scrollY < 500) requestAnimationFrame(glide) })()";
  assert.deepEqual(await page.evaluate(`${glide}, ${settle}`), { x: 0, y: 500 });

  await page.evaluate(() => void (window.requestAnimationFrame = () => {}));
  assert.deepEqual(await page.evaluate(scripts.lockAndSettle, { settleMs: 20 }), { x: 0, y: 500 });
});

// The viewport is 1280 x 720, its centre (640, 360). A wheel there scrolls what stands there and lets it scroll.
test("a wheel is turned where it scrolls the document rather than a pane or a frame that stands there", async (t) => {
  const centred = (markup) =>
    `<style>body { margin: 0 } #held { position: absolute; left: 440px; top: 160px; width: 400px; height: 400px }</style>
     <div style="height: 3000px"></div>${markup}`;
  const lines = Array.from({ length: 50 }, (_, index) => `<p>Line ${index}</p>`).join("");
  const cases = [
    ["nothing", centred(""), true],
    ["a pane that does not scroll", centred(`<div id="held">${lines.slice(0, 40)}</div>`), true],
    ["a pane that scrolls", centred(`<div id="held" style="overflow-y: auto">${lines}</div>`), false],
    [
      "a pane that scrolls only sideways",
      centred(`<div id="held" style="overflow-x: auto"><div style="width: 900px"></div></div>`),
      true,
    ],
    ["a frame", centred(`<iframe id="held"></iframe>`), false],
    [
      "a pane that scrolls in a shadow root",
      centred(`<div id="held"></div><script>
        held.attachShadow({ mode: "closed" }).innerHTML = '<div style="height: 400px; overflow: auto">${lines}</div>';
      </script>`),
      false,
    ],
  ];
  for (const [name, html, atCentre] of cases) {
    const page = await browser.open(t, html);
    const point = await page.evaluate(scripts.wheelPoint);
    const held = await page.evaluate(({ x, y }) => {
      const box = document.getElementById("held")?.getBoundingClientRect();
      return Boolean(box) && x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
    }, point);
    const isCentre = point.x === 640 && point.y === 360;
    assert.deepEqual([isCentre, held && !atCentre], [atCentre, false], `${name}: ${JSON.stringify(point)}`);
  }
});

// The scan tells the page of its own scrolling while the capture lock holds the browser's events back. As the browser,
// it tells only of a scroll that moved what the page knows: one kept from the page by the lock is told again.
test("the page hears of the scan's scrolling where it moved, and of a scroll that the lock kept from it", async (t) => {
  const page = await browser.open(t, sized(100, 3000));
  await page.evaluate(() => {
    window.heard = [];
    addEventListener("scroll", (event) => heard.push(event.target.id || event.target.nodeName), true);
  });
  await page.evaluate(scripts.arm, { disableLiveLocalization: false });
  const heard = () => page.evaluate(() => window.heard.splice(0));
  const step = (y) => page.evaluate(scripts.scrollStep, { x: 0, y, useBodyScroll: false });

  await step(0);
  await page.evaluate(scripts.scrollRestore, { x: 0, y: 0, hostManaged: true });
  assert.deepEqual(await heard(), []);
  await step(400);
  await step(400);
  assert.deepEqual(await heard(), ["#document"]);

  // The browser's own event of a scroll that the page makes while the lock is on never reaches it.
  await page.evaluate(() => scrollTo(0, 0));
  await page.evaluate(scripts.lockAndSettle, { settleMs: 200 });
  assert.deepEqual(await heard(), []);
  await page.evaluate(scripts.scrollRestore, { x: 0, y: 0, hostManaged: true });
  await page.evaluate(scripts.scrollRestore, { x: 0, y: 0, hostManaged: true });
  assert.deepEqual(await heard(), ["#document"]);
  await page.evaluate(scripts.teardown);
});
