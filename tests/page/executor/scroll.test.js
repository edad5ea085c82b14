import assert from "node:assert/strict";
import { test } from "node:test";
import { at, attachClosedRoot, containerSymbol, executorScript, runOn, useBarePages } from "./support.js";

const open = useBarePages();

test("a container moves by a share of its size or to an edge, on one axis only", async (t) => {
  const page = await open(
    t,
    `<main ${at(0, 0, 200, 100, "overflow:hidden")}><div ${at(0, 0, 1000, 500)}></div></main>`,
  );
  for (const [direction, toEnd, left, top] of [
    ["down", false, 0, 50],
    ["right", true, 800, 50],
    ["left", false, 700, 50],
    ["down", true, 700, 400],
    ["up", false, 700, 350],
    ["left", true, 0, 350],
  ]) {
    const { after } = await runOn(page, "main", "scroll/scroll_container", { direction, factor: 0.5, toEnd });
    assert.deepEqual(after, { left, top }, `${direction} ${toEnd}`);
  }
});

test("a container that cannot scroll is scrolled through the one scroller that fills most of it", async (t) => {
  const pane = (id, box, content, overflow = "overflow:auto") =>
    `<div id="${id}" ${at(...box, overflow)}><div style="width:10px;height:${content}px"></div></div>`;
  const page = await open(
    t,
    `<section id="outer" ${at(0, 0, 400, 400)}>
       ${pane("list", [0, 0, 400, 300], 2000)}${pane("side", [0, 300, 400, 100], 900)}
     </section>
     <section id="small" ${at(500, 0, 400, 400)}>${pane("corner", [0, 0, 200, 200], 2000)}</section>
     <section id="clipped" ${at(1000, 0, 200, 200, "overflow:hidden")}><div style="height:900px"></div></section>
     ${pane("fitting", [1300, 0, 200, 200], 100)}
     <x-grid id="grid" ${at(0, 500, 400, 200)}></x-grid><span id="contents" style="display:contents"></span>`,
  );
  await attachClosedRoot(page, "#grid", `<div style="height:10px"></div>${pane("rows", [0, 0, 400, 200], 5000)}`);
  await page.$eval("#contents", (span) => {
    span.attachShadow({ mode: "open" }).innerHTML = `<div style="height:100px;overflow:auto"><p style="height:900px">`;
  });
  const scroll = (selector, direction = "down") =>
    runOn(page, selector, "scroll/scroll_container", { direction, factor: 0.5, toEnd: false, containerSymbol });
  const moved = (top, desc) => ({ before: { left: 0, top: 0 }, after: { left: 0, top }, ...(desc && { desc }) });

  assert.deepEqual(await scroll("#outer"), moved(150, "div#list"));
  assert.deepEqual(await scroll("#grid"), moved(100, "div#rows"));
  assert.deepEqual(await scroll("#contents"), moved(50, "div"));
  // A pane that hides what overflows it still scrolls itself, as a script can scroll it.
  assert.deepEqual(await scroll("#clipped"), moved(100));
  // A scroll box whose content fits it stands at both its ends.
  assert.deepEqual(await scroll("#fitting"), { before: { left: 0, top: 0 }, after: { left: 0, top: 0 } });
  // What fills less than half of it still scrolls in its place; nothing scrolls that way.
  assert.deepEqual(await scroll("#small"), moved(100, "div#corner"));
  assert.equal(await scroll("#outer", "right"), null);
});

test("a container that hides its overflow, or fits it, stands at an end only when nothing in it can move", async (t) => {
  const page = await open(
    t,
    `<x-rounded id="rounded" ${at(0, 0, 400, 500, "overflow:hidden")}></x-rounded>
     <x-toolbar id="toolbar" ${at(500, 0, 400, 500, "overflow:hidden")}></x-toolbar>
     <x-panel id="panel" ${at(0, 600, 400, 400, "overflow:hidden")}></x-panel>
     <div id="fits" ${at(1000, 0, 200, 500, "overflow:auto")}>
       <ul id="short" style="margin:0;height:100px;overflow:auto"><li style="height:900px"></ul>
     </div>
     <div id="dropdown" ${at(1300, 0, 200, 260, "overflow:hidden")}>
       <div id="holder" style="height:256px;overflow:hidden"><div style="height:6400px"></div></div>
     </div>
     <div id="card" ${at(1600, 0, 200, 260, "overflow:hidden")}>
       <p id="clamped" style="margin:0;height:40px;overflow:hidden"><span style="display:block;height:90px"></span></p>
     </div>`,
  );
  // The shadow content is a few pixels taller than the host, whose scroller is inside it.
  await page.$eval("#rounded", (host) => {
    host.attachShadow({ mode: "open" }).innerHTML =
      `<div id="grid" style="height:504px;overflow:auto"><div style="height:5000px"></div></div>`;
  });
  // A tall toolbar, and a scroller that fills less than half of the host.
  await attachClosedRoot(
    page,
    "#toolbar",
    `<div style="height:300px"></div><div id="list" style="height:200px;overflow:auto"><p style="height:5000px">`,
  );
  // The same, but the host overflows by what a script can scroll away.
  await page.$eval("#panel", (host) => {
    host.attachShadow({ mode: "open" }).innerHTML =
      `<div style="height:300px"></div><div id="log" style="height:200px;overflow:auto"><p style="margin:0;height:5000px">`;
  });
  const scroll = (selector, toEnd = false) =>
    runOn(page, selector, "scroll/scroll_container", { direction: "down", factor: 0.5, toEnd, containerSymbol });
  const moved = (top, desc, from = 0) => ({ before: { left: 0, top: from }, after: { left: 0, top }, desc });

  assert.deepEqual(await scroll("#rounded"), moved(252, "div#grid"));
  assert.deepEqual(await scroll("#rounded", true), moved(5000 - 504, "div#grid", 252));
  assert.deepEqual(await scroll("#toolbar"), moved(100, "div#list"));
  assert.deepEqual(await scroll("#fits"), moved(50, "ul#short"));
  assert.deepEqual(await scroll("#panel", true), { before: { left: 0, top: 0 }, after: { left: 0, top: 100 } });
  assert.deepEqual(await scroll("#panel", true), moved(5000 - 200, "div#log"));
  // A virtual list's pane that hides its overflow, and follows the wheel by a listener of its own, fills the drop-down
  // that holds it; a clipped line in a card does not fill the card, which stands at both its ends.
  assert.deepEqual(await scroll("#dropdown"), moved(128, "div#holder"));
  assert.deepEqual(await scroll("#card"), { before: { left: 0, top: 0 }, after: { left: 0, top: 0 } });
});

test("the body or the root element as the container scrolls the window", async (t) => {
  const page = await open(t, `<body style="margin:0"><div style="height:3000px"></div></body>`);
  const scroll = (selector, toEnd = false) =>
    runOn(page, selector, "scroll/scroll_container", { direction: "down", factor: 0.5, toEnd, containerSymbol });
  for (const selector of ["body", "html"]) {
    await page.evaluate(() => scrollTo(0, 0));
    assert.deepEqual(await scroll(selector), { before: { left: 0, top: 0 }, after: { left: 0, top: 360 } }, selector);
    assert.equal(await page.evaluate(() => scrollY), 360, selector);
  }
  assert.deepEqual((await scroll("body", true)).after, { left: 0, top: 3000 - 720 });
});

test("the window jumps to its end despite smooth scrolling", async (t) => {
  const page = await open(t, `<style>html{scroll-behavior:smooth}</style><div ${at(0, 0, 100, 3000)}></div>`);
  await page.evaluate(executorScript("scroll/scroll_window_to_end"), { direction: "down" });
  assert.deepEqual(await page.evaluate(executorScript("scroll/window_position")), { x: 0, y: 3000 - 720 });
});

test("an inner container is found off the centre, along the scrolled axis only", async (t) => {
  const page = await open(
    t,
    `<main id="content" class="layout wide x" ${at(0, 0, 500, 700, "overflow:auto")}><p style="height:3000px"></main>`,
  );
  const scroll = (direction) =>
    page.evaluate(executorScript("scroll/scroll_inner_container"), {
      direction,
      factor: 0.5,
      toEnd: false,
      containerSymbol,
    });
  assert.deepEqual(await scroll("down"), {
    before: { left: 0, top: 0 },
    after: { left: 0, top: 350 },
    desc: "main#content.layout.wide",
  });
  assert.equal(await scroll("right"), null);
});

test("an inner container in a closed shadow root, around slotted content, is found", async (t) => {
  const page = await open(t, `<x-shell><p style="margin:0;height:3000px">Feed</p></x-shell>`);
  await attachClosedRoot(page, "x-shell", `<div id="pane" ${at(0, 0, 1280, 720, "overflow:auto")}><slot></slot></div>`);
  const scrolled = await page.evaluate(executorScript("scroll/scroll_inner_container"), {
    direction: "down",
    factor: 0.5,
    toEnd: true,
    containerSymbol,
  });
  assert.deepEqual(scrolled, {
    before: { left: 0, top: 0 },
    after: { left: 0, top: 3000 - 720 },
    desc: "div#pane",
  });
});

test("the container that the wheel moved is named, also when it is not the innermost", async (t) => {
  const page = await open(
    t,
    `<main ${at(0, 0, 1280, 720, "overflow:auto")}>
       <ul ${at(0, 300, 1000, 100, "overflow:auto")}><li style="height:900px"></ul><p style="height:3000px">
     </main>`,
  );
  const watched = await page.evaluateHandle(executorScript("scroll/watch_wheel_containers"), {
    point: { x: 640, y: 360 },
    direction: "down",
    containerSymbol,
  });
  const movement = () => watched.evaluate(executorScript("scroll/wheel_container_movement"));
  assert.equal(await movement(), null);
  await page.$eval("main", (main) => (main.scrollTop = 680));
  assert.deepEqual(await movement(), { before: { left: 0, top: 0 }, after: { left: 0, top: 680 }, desc: "main" });
});

test("a point of an element is in view only where each box that scrolls around it shows it", async (t) => {
  const rows = Array.from({ length: 10 }, (_, n) => `<p id="r${n}" style="margin:0;height:30px">Row ${n}</p>`).join("");
  const page = await open(
    t,
    `<div id="list" ${at(0, 50, 200, 100, "overflow:auto")}>${rows}</div>
     <x-pane ${at(300, 0, 200, 200)}><i id="slotted" style="display:block;height:30px">Slotted</i></x-pane>
     <div ${at(600, 0, 200, 50, "overflow:auto")}><p style="height:90px"></p><b id="fixed" ${at(600, 300, 50, 20, "position:fixed")}>Fixed</b></div>`,
  );
  await attachClosedRoot(
    page,
    "x-pane",
    `<div ${at(0, 0, 200, 100, "overflow:auto")}><div style="height:150px"></div><slot></slot></div>`,
  );
  await page.locator("#list").evaluate((list) => (list.scrollTop = 25));
  // Row 0 shows its lower 5 px, row 4 its upper 5 px; the slotted element stands below the foot of its pane; the fixed
  // one stands outside its box, which does not hold it.
  const inView = async (selector, offset) =>
    (await runOn(page, selector, "element/scroll_info", { containerSymbol, offset })).isInViewport;
  const cases = [
    ["#r0", { x: 10, y: 25 }, true],
    ["#r0", { x: 10, y: 5 }, false],
    ["#r4", { x: 10, y: 2 }, true],
    ["#r4", { x: 10, y: 15 }, false],
    ["#r4", { x: 250, y: 2 }, false],
    ["#r4", undefined, true],
    ["#slotted", { x: 10, y: 10 }, false],
    ["#fixed", { x: 10, y: 10 }, true],
  ];
  for (const [selector, offset, expected] of cases) {
    assert.equal(await inView(selector, offset), expected, `${selector} at ${JSON.stringify(offset)}`);
  }
  await page.locator("#slotted").evaluate((element) => element.scrollIntoView({ block: "nearest" }));
  assert.equal(await inView("#slotted", { x: 10, y: 10 }), true);
});
