import assert from "node:assert/strict";
import { test } from "node:test";
import { at, attachClosedRoot, containerSymbol, executorScript, runOn, useBarePages } from "./support.js";

const open = useBarePages();
const hitTest = (page, selector, x, y) => runOn(page, selector, "click/hit_test", { point: { x, y }, containerSymbol });

test("descendants and labels count as the target, anything else is described", async (t) => {
  const page = await open(
    t,
    `<section ${at(0, 0, 300, 100)}><button ${at(0, 0, 100, 40)}><i ${at(0, 0, 20, 20)}></i></button></section>
     <input id="agree" ${at(0, 100, 20, 20)}><label for="agree" ${at(0, 100, 100, 20)}>Agree</label>
     <div id="x" class=" a  b c" ${at(0, 200, 300, 50, "position:fixed")}>  Accept   all cookies </div>
     <header style="position:sticky;top:300px;height:50px"><p ${at(0, 0, 900, 50, "margin:0")}>${"😀".repeat(41)}</p></header>
     <div style="height:900px"></div>`,
  );
  assert.equal(await hitTest(page, "button", 10, 10), null);
  assert.equal(await hitTest(page, "#agree", 10, 110), null);
  assert.equal(await hitTest(page, "button", 200, 50), "<section>");
  assert.equal(await hitTest(page, "button", 10, 210), '<div#x.a.b "Accept all cookies"> (fixed overlay)');
  assert.equal(await hitTest(page, "button", 20, 320), `<p "${"😀".repeat(40)}"> (sticky)`);
  assert.equal(await hitTest(page, "button", -5, 10), "<no hit-test target>");
});

test("a press is refused by the disabled control that it would reach, and by nothing else", async (t) => {
  const page = await open(
    t,
    `<button id="off" disabled ${at(0, 0, 100, 40)}><b ${at(0, 0, 20, 20)}>Go</b></button>
     <fieldset disabled ${at(0, 50, 300, 100)}>
       <button id="inside" ${at(0, 0, 80, 30)}>Archive</button><a href="#" ${at(100, 0, 80, 30)}>Help</a>
       <input id="name" ${at(0, 40, 80, 20)}><label for="name" ${at(100, 40, 80, 20)}>Name</label>
     </fieldset>
     <x-button id="host" ${at(0, 200, 120, 40)}><i>Publish</i></x-button>`,
  );
  await page.locator("#host").evaluate((host) => {
    host.attachShadow({ mode: "open" }).innerHTML =
      "<button disabled style='width:100%;height:100%'><slot></slot></button>";
  });
  const refusal = (selector, x, y) =>
    runOn(page, selector, "click/disabled_control", { point: { x, y }, containerSymbol });
  assert.equal(await refusal("#off", 50, 30), '<button#off "Go">');
  assert.equal(await refusal("b", 10, 10), '<button#off "Go">');
  assert.equal(await refusal("#inside", 10, 60), '<button#inside "Archive">');
  assert.equal(await refusal("a", 110, 60), null);
  assert.equal(await refusal("#name", 110, 100), "<input#name>");
  assert.equal(await refusal("#host", 5, 205), "<button>");
  assert.equal(await refusal("#host", 60, 220), "<button>");
});

test("a registered closed shadow root is searched and hit-tested like an open one", async (t) => {
  const page = await open(t, `<div id="host" ${at(0, 0, 200, 100)}></div>`);
  await attachClosedRoot(page, "#host", `<button ${at(0, 0, 80, 40)}></button>`);
  const find = (hostCss, innerCss) =>
    page.evaluateHandle(executorScript("element/find_through_shadow_hosts"), {
      hostCssChain: [hostCss],
      innerCss,
      containerSymbol,
    });
  const button = await find("#host", "button");
  const point = { x: 10, y: 10 };
  assert.equal(await button.evaluate(executorScript("click/hit_test"), { point, containerSymbol }), null);
  assert.equal(await button.evaluate(executorScript("click/hit_test"), { point, containerSymbol: "x" }), "<div#host>");
  assert.equal((await find("#absent", "button")).asElement(), null);
  assert.equal((await find("body", "div")).asElement(), null);
});

test("an element in a frame knows its place there, and the top document knows what covers the frame", async (t) => {
  const page = await open(
    t,
    `<iframe src="https://other.test/" ${at(300, 200, 400, 200)}></iframe><aside ${at(600, 200, 100, 200)}></aside>
     <iframe id="consent" ${at(300, 350, 100, 50)}></iframe>
     <form id="survey" ${at(450, 350, 100, 50)}><input hidden name="id"><input hidden name="parentElement"></form>`,
    { documents: { "https://other.test/": `<button ${at(10, 20, 80, 40)}></button>` } },
  );
  const button = page.frameLocator("iframe[src]").locator("button");
  const inOwnFrame = { x: 10, y: 20, width: 80, height: 40 };
  assert.deepEqual(await button.evaluate(executorScript("element/box_in_own_frame")), {
    ...inOwnFrame,
    inTopFrame: false,
  });
  assert.equal((await runOn(page, "aside", "element/box_in_own_frame")).inTopFrame, true);
  const frameIndex = await button.evaluate(executorScript("element/top_frame_index"));
  const blockerAt = (x, y) =>
    page.evaluate(executorScript("click/frame_hit_test"), { point: { x, y }, frameIndex, containerSymbol });
  assert.equal(await blockerAt(320, 230), null);
  assert.equal(await blockerAt(650, 230), "<aside>");
  assert.equal(await blockerAt(320, 380), "<iframe#consent>");
  assert.equal(await blockerAt(470, 380), "<form#survey>", "controls must not hide their form's own properties");
  assert.equal(await blockerAt(320, 5000), "<no hit-test target>");
});

test("the click point is jittered within bounds and avoids what covers the centre", async (t) => {
  const page = await open(
    t,
    `<div id="free" ${at(0, 0, 100, 6)}></div>
     <div id="wide" ${at(0, 100, 400, 40)}></div><div ${at(0, 100, 30, 40)}></div><div ${at(150, 100, 100, 40)}></div>
     <div id="buried" ${at(0, 200, 50, 40)}></div><div ${at(0, 200, 50, 40)}></div>`,
  );
  const pointIn = async (selector) =>
    runOn(page, selector, "click/click_point", { box: await page.locator(selector).boundingBox(), containerSymbol });
  const points = await Promise.all(Array.from({ length: 8 }, () => pointIn("#free")));
  assert.ok(points.every(({ x, y }) => Math.abs(x - 50) <= 6 && y === 3));
  assert.ok(new Set(points.map(({ x }) => x)).size > 1);
  assert.deepEqual(await pointIn("#wide"), { x: 40, y: 120 });
  assert.deepEqual(await pointIn("#buried"), { x: 25, y: 220 });
  assert.equal(await runOn(page, "#wide", "click/centre_is_covered", { containerSymbol }), true);
  assert.equal(await runOn(page, "#free", "click/centre_is_covered", { containerSymbol }), false);
});

test("a click on a wrapper moves to a usable control within 50 px", async (t) => {
  const page = await open(
    t,
    `<div ${at(0, 0, 400, 100)}>
       <fieldset disabled><button ${at(40, 40, 20, 20)}></button></fieldset>
       <button disabled ${at(100, 40, 20, 20)}></button><a ${at(120, 40, 20, 20)}></a>
     </div>`,
  );
  const from = (x) => runOn(page, "div", "click/interactive_descendant", { x, y: 50 });
  assert.deepEqual(await from(80), { x: 130, y: 50 });
  assert.equal(await from(79), null);
  assert.equal(await from(125), null, "the point already lies on a descendant");
  await page.locator("div").evaluate((wrapper) => wrapper.setAttribute("role", "button"));
  assert.equal(await from(80), null);
});

// The pointer rests on a trigger at (50,15). The panels' parents are not the body, so that they count as open branches.
test("the way from a menu's trigger into its panel crosses no other entry", async (t) => {
  const page = await open(
    t,
    `<nav id="menu"><ul ${at(0, 0, 100, 90, "margin:0")}>
       <li ${at(0, 0, 100, 30)}><a ${at(0, 0, 100, 30)}></a><ul id="beside" ${at(110, 0, 100, 90, "margin:0")}>
         <li ${at(0, 0, 100, 30)}></li><li id="third" ${at(0, 60, 100, 30)}></li></ul></li>
       <li ${at(0, 30, 100, 30)}></li><li ${at(0, 60, 100, 30)}></li></ul></nav>`,
  );
  const waypoints = (selector, from = { x: 50, y: 15 }) => runOn(page, selector, "click/open_menu_waypoint", { from });
  const place = (selector, x, y, width, height) =>
    page.locator(selector).evaluate((element, box) => Object.assign(element.style, box), {
      left: `${x}px`,
      top: `${y}px`,
      width: `${width}px`,
      height: `${height}px`,
    });

  assert.deepEqual(await waypoints("#third"), [{ x: 112, y: 15 }], "across to the panel beside the trigger");
  await place("#beside", 0, 35, 200, 90);
  // The way down crosses the top of the next entry: it starts from the trigger's own bottom edge.
  assert.deepEqual(
    await waypoints("#third"),
    [
      { x: 50, y: 28 },
      { x: 50, y: 37 },
    ],
    "straight down into a panel below it",
  );
  await place("#beside", 110, 40, 100, 90);
  assert.deepEqual(
    await waypoints("#third"),
    [
      { x: 112, y: 15 },
      { x: 112, y: 42 },
    ],
    "across, then down",
  );
  // In a bar, a panel below the trigger's neighbour: down, then across.
  const bar = await open(
    t,
    `<nav><div><a ${at(0, 0, 100, 30)}></a><ul ${at(150, 40, 100, 90, "margin:0")}><li ${at(0, 0, 100, 30)}></li></ul></div>
     <a ${at(100, 0, 100, 30)}></a></nav>`,
  );
  const from = { x: 50, y: 15 };
  assert.deepEqual(await runOn(bar, "li", "click/open_menu_waypoint", { from }), [
    { x: 50, y: 42 },
    { x: 152, y: 42 },
  ]);

  assert.deepEqual(await waypoints("#third", { x: 160, y: 70 }), [], "already in the panel");
  await page.evaluate(
    (html) => document.body.insertAdjacentHTML("beforeend", html),
    `<p ${at(500, 0, 100, 100, "margin:0")}></p>`,
  );
  assert.deepEqual(await waypoints("#third", { x: 550, y: 50 }), [], "unrelated branches of the body");
});

test("a panel that every straight or bent way reaches over another trigger is entered where it meets the trigger", async (t) => {
  // The panel lies diagonally below the trigger, between its neighbours to the right and below.
  const page = await open(
    t,
    `<nav><ul ${at(0, 0, 200, 60, "margin:0")}>
       <li ${at(0, 0, 100, 30)}><a ${at(0, 0, 100, 30)}></a><ul ${at(100, 30, 100, 90, "margin:0")}>
         <li id="item" ${at(0, 0, 100, 30)}></li></ul></li>
       <li ${at(100, 0, 100, 30)}></li><li ${at(0, 30, 100, 30)}></li></ul></nav>`,
  );
  const route = await runOn(page, "#item", "click/open_menu_waypoint", { from: { x: 50, y: 15 }, containerSymbol });
  assert.deepEqual(route, [
    { x: 98, y: 28 },
    { x: 102, y: 32 },
  ]);
});

test("a menu drawn in a shadow root is approached as one in the page", async (t) => {
  const menu = `<ul ${at(0, 0, 100, 90, "margin:0")}>
    <li ${at(0, 0, 100, 30)}><a ${at(0, 0, 100, 30)}></a><ul ${at(110, 0, 100, 90, "margin:0")}>
      <li ${at(0, 0, 100, 30)}></li><li id="third" ${at(0, 60, 100, 30)}></li></ul></li>
    <li ${at(0, 30, 100, 30)}></li><li ${at(0, 60, 100, 30)}></li></ul>`;
  const page = await open(t, `<nav id="host"></nav>`);
  await page.locator("#host").evaluate((host, html) => (host.attachShadow({ mode: "open" }).innerHTML = html), menu);
  const waypoints = (from) => runOn(page, "#third", "click/open_menu_waypoint", { from, containerSymbol });
  assert.deepEqual(await waypoints({ x: 50, y: 15 }), [{ x: 112, y: 15 }]);
  assert.deepEqual(await waypoints({ x: 160, y: 70 }), [], "already in the panel");

  const closed = await open(t, `<nav id="host"></nav>`);
  await attachClosedRoot(closed, "#host", menu);
  const third = await closed.evaluateHandle(
    ([key]) => window[Symbol.for(key)].getShadowRoot(document.querySelector("#host")).querySelector("#third"),
    [containerSymbol],
  );
  const route = await third.evaluate(executorScript("click/open_menu_waypoint"), {
    from: { x: 50, y: 15 },
    containerSymbol,
  });
  assert.deepEqual(route, [{ x: 112, y: 15 }], "through a closed root that the registry reveals");
});

test("only links that would open a new tab are retargeted", async (t) => {
  const page = await open(
    t,
    `<base target="_blank"><a href="/" target=" _BLANK "><span ${at(0, 0, 50, 20)}></span></a>
     <a id="top" href="/" target="_top" ${at(0, 30, 50, 20)}></a><a id="inherits" href="/" ${at(0, 60, 50, 20)}></a>`,
  );
  for (const [selector, y] of [
    ["span", 10],
    ["#top", 40],
    ["#inherits", 70],
  ]) {
    await runOn(page, selector, "click/keep_link_in_tab", { point: { x: 10, y }, containerSymbol });
  }
  assert.deepEqual(await page.$$eval("a", (links) => links.map(({ target }) => target)), ["_self", "_top", "_self"]);
});

// The press lands in the component's own tree, where its link is, also where it lands on the component's own text that
// a slot shows; a label beside it leads back to the component.
test("the link that a press activates in a component's shadow root is retargeted, closed roots too", async (t) => {
  const link = `<a href="/" target="_blank" style="display:block;width:100%;height:100%"><slot></slot></a>`;
  const page = await open(
    t,
    `<x-link id="open" ${at(0, 0, 100, 30)}><b>Docs</b></x-link><x-link id="closed" ${at(0, 40, 100, 30)}>Guide</x-link>
     <label for="open" ${at(200, 0, 50, 30)}>Docs</label>`,
  );
  await page.locator("#open").evaluate((host, html) => (host.attachShadow({ mode: "open" }).innerHTML = html), link);
  const closedRoot = await attachClosedRoot(page, "#closed", link);
  const press = (selector, x, y) =>
    runOn(page, selector, "click/keep_link_in_tab", { point: { x, y }, containerSymbol });
  const targets = () =>
    Promise.all([
      page.locator("#open").evaluate((host) => host.shadowRoot.querySelector("a").target),
      closedRoot.evaluate((root) => root.querySelector("a").target),
    ]);

  assert.equal(await press("#open", 220, 10), false, "from the label, the way starts at the component");
  assert.deepEqual(await targets(), ["_blank", "_blank"]);
  assert.equal(await press("#open", 10, 10), true);
  assert.equal(await press("#closed", 10, 50), true);
  assert.deepEqual(await targets(), ["_self", "_self"]);
});

test("a click is judged by what it reached where the page replaced the event path", async (t) => {
  const page = await open(
    t,
    `<script>Event.prototype.composedPath = function () { return [document.documentElement]; };</script>
     <button id="b" ${at(0, 0, 100, 40)}>Like</button>`,
    { bootstrap: true },
  );
  await runOn(page, "#b", "click/arm_click_arrival");
  await page.mouse.click(10, 10);
  assert.equal(await page.locator("#b").evaluate(executorScript("click/click_arrival"), { button: "left" }), null);
});

// Opening a document anew erases every listener of its window, those that hear the click too, as a frame's document
// written by script has it: they are added again when a click is armed.
test("a click is heard in a document that a script opened and wrote anew", async (t) => {
  const page = await open(t, `<p>Before</p>`, { bootstrap: true });
  await page.evaluate(executorScript("click/arm_click_arrival"));
  await page.evaluate(() => {
    document.open();
    document.write(`<button id="b" style="position:absolute;left:0;top:0;width:100px;height:40px">Written</button>`);
    document.close();
  });
  for (let press = 0; press < 2; press++) {
    await runOn(page, "#b", "click/arm_click_arrival");
    await page.mouse.click(10, 10);
    assert.equal(await page.locator("#b").evaluate(executorScript("click/click_arrival"), { button: "left" }), null);
  }
});

test("recorded scroll positions are restored", async (t) => {
  const page = await open(
    t,
    `<ul style="height:50px;overflow:auto"><li style="height:500px"></ul><p style="height:3000px">`,
  );
  const restore = async (y) => {
    await page.evaluate(executorScript("click/restore_window_scroll"), { x: 0, y, tolerancePx: 2 });
    return page.evaluate(() => scrollY);
  };
  assert.deepEqual([await restore(2), await restore(3)], [0, 3]);
  await page.evaluate(executorScript("element/restore_container_scroll"), { selector: "ul", top: 120, left: 0 });
  assert.equal(await page.$eval("ul", (list) => list.scrollTop), 120);
});

test("a click counts as done only when its press and its click reached the element", async (t) => {
  const page = await open(
    t,
    `<div id="feed" ${at(0, 0, 300, 200)}>
       <button id="a" ${at(0, 0, 100, 40)}><i ${at(0, 0, 20, 20)}></i>Like</button>
       <button id="b" ${at(0, 50, 100, 40)}>Like</button>
     </div>
     <ul ${at(0, 200, 300, 40, "margin:0")}><li><button id="delete" ${at(0, 0, 100, 40)}>Delete</button></li></ul>
     <input id="agree" type="checkbox" ${at(0, 250, 20, 20)}><label for="agree" ${at(40, 250, 100, 20)}>Agree</label>
     <div id="host" ${at(0, 300, 200, 40)}></div>
     <div id="open" ${at(0, 350, 200, 40)}></div>
     <div id="cell" tabindex="0" ${at(0, 400, 100, 30)}><i ${at(0, 0, 20, 20)}></i></div>`,
  );
  await attachClosedRoot(
    page,
    "#host",
    `<button ${at(0, 0, 80, 40)}>Send</button><button ${at(100, 0, 80, 40)}>Discard</button>`,
  );
  const openButton = await page.locator("#open").evaluateHandle((host) => {
    host.attachShadow({ mode: "open" }).innerHTML = `<button style="width:80px;height:40px">Reply</button>`;
    return host.shadowRoot.querySelector("button");
  });
  await page.evaluate(() => {
    document.querySelector("#delete").addEventListener("click", (event) => event.target.closest("li").remove());
    // Opens an editor in the cell on its click, in place of the icon pressed, as a table's tick editor does.
    document.querySelector("#cell").addEventListener("click", ({ currentTarget: cell }) => {
      cell.replaceChildren(Object.assign(document.createElement("input"), { type: "checkbox" }));
    });
    // Moves the first Like away under the pointer before the release, as a feed that puts a post on top does.
    document.querySelector("#a").addEventListener("pointerdown", ({ button }) => {
      if (button === 0) queueMicrotask(() => (document.querySelector("#a").style.top = "100px"));
    });
  });
  const closedButton = await page
    .locator("#host")
    .evaluateHandle(
      (host, key) => window[Symbol.for(key)].getShadowRoot(host).querySelector("button"),
      containerSymbol,
    );

  const cases = [
    { target: "#b", at: [10, 60], answer: null },
    { target: "#delete", at: [10, 210], answer: null },
    { target: "#agree", at: [60, 260], answer: null },
    { target: closedButton, at: [10, 310], answer: null },
    // Inside a closed root the window sees the host pressed, whichever control of the root the press reached.
    { target: closedButton, at: [110, 310], answer: '^the press landed on <button "Discard">$' },
    { target: "#b", at: [150, 310], answer: "^the press landed on <div#host>$" },
    { target: openButton, at: [10, 360], answer: null },
    // Beside its button, an open root's host is what the window sees pressed: the host alone, not the button.
    { target: openButton, at: [150, 360], answer: "^the press landed on <div#open>$" },
    { target: "#a", at: [10, 10], answer: '^the click went to <div#feed "Like Like">$' },
    { target: "#a", at: [10, 110], button: "right", answer: null },
    { target: "#cell", at: [10, 410], answer: null },
  ];
  for (const {
    target,
    at: [x, y],
    button = "left",
    answer,
  } of cases) {
    // A handle, as the runtime holds: the element may leave the page on its click.
    const element = typeof target === "string" ? await page.$(target) : target;
    await element.evaluate(executorScript("click/arm_click_arrival"));
    await page.mouse.click(x, y, { button });
    const verdict = await element.evaluate(executorScript("click/click_arrival"), { button });
    if (answer === null) assert.equal(verdict, null, `${target} at ${x},${y}`);
    else assert.match(verdict?.missed, new RegExp(answer), `${target} at ${x},${y}`);
  }
  assert.equal(await page.locator("#delete").count(), 0);
  assert.equal(await page.locator("#agree").isChecked(), true);
  // The record is read once, and a document without one says so; that it armed a click, it still knows.
  assert.deepEqual(await page.locator("#b").evaluate(executorScript("click/click_arrival"), { button: "left" }), {
    missed: "the record of the click was lost",
  });
  assert.equal(await page.evaluate(executorScript("click/click_armed_here")), true);
  await page.reload();
  assert.equal(await page.evaluate(executorScript("click/click_armed_here")), false);
});

test("a press that the page took as a choice landed, and one that merely slid away did not", async (t) => {
  const page = await open(
    t,
    `<ul ${at(0, 0, 200, 200, "margin:0;padding:0;list-style:none")}>
       <li id="removed" tabindex="-1" ${at(0, 0, 200, 30)}>Removed on the press</li>
       <li id="hidden" ${at(0, 40, 200, 30)}>Hidden on the release</li>
       <li id="blurred" tabindex="-1" ${at(0, 80, 200, 30)}>Gives the focus away</li>
       <li id="slides" tabindex="-1" ${at(0, 120, 200, 30)}>Slides away</li>
       <li id="closes" tabindex="-1" ${at(0, 160, 200, 30)}>Slides away, and the list closes on the click</li>
     </ul>
     <input id="search" ${at(300, 0, 100, 30)}>
     <div id="rebuilt" ${at(300, 40, 200, 30)}><span style="display:inline-block;width:30px">Off</span> Tick</div>`,
  );
  await page.evaluate(() => {
    const byId = (id) => document.getElementById(id);
    byId("removed").addEventListener("mousedown", ({ target }) => target.remove());
    // A cell that opens its editor as the button goes down, in place of the mark that the pointer went down on.
    byId("rebuilt").addEventListener("mousedown", ({ currentTarget }) =>
      currentTarget.replaceChildren(document.createElement("input")),
    );
    byId("hidden").addEventListener("mouseup", ({ target }) => (target.style.display = "none"));
    // Chosen as it takes the focus, and handed back to the search field from under the pointer.
    byId("blurred").addEventListener("focus", ({ target }) => {
      byId("search").focus();
      target.style.left = "400px";
    });
    byId("slides").addEventListener("mousedown", ({ target }) => (target.style.left = "400px"));
    // The click that the slide sent to the list closes it, once the release is over: the press was not taken.
    byId("closes").addEventListener("mousedown", ({ target }) => {
      target.style.left = "400px";
      target.parentElement.addEventListener("click", () => (target.hidden = true), { once: true });
    });
  });

  const cases = [
    { target: "#removed", at: [10, 10], answer: null },
    { target: "#hidden", at: [10, 50], answer: null },
    { target: "#blurred", at: [10, 90], answer: null },
    { target: "#slides", at: [10, 130], answer: { missed: /^the click went to <ul / } },
    { target: "#closes", at: [10, 170], answer: { missed: /^the click went to <ul / } },
    { target: "#search", at: [10, 195], answer: { missed: /^the press landed on <ul/ } },
    { target: "#rebuilt", at: [310, 50], answer: null },
  ];
  for (const {
    target,
    at: [x, y],
    answer,
  } of cases) {
    const element = await page.$(target);
    await element.evaluate(executorScript("click/arm_click_arrival"), { identity: null, containerSymbol });
    await page.mouse.click(x, y);
    const verdict = await element.evaluate(executorScript("click/click_arrival"), { button: "left", containerSymbol });
    if (answer?.missed instanceof RegExp) assert.match(verdict?.missed, answer.missed, target);
    else assert.deepEqual(verdict, answer, target);
  }
});

test("a press that gave the focus to the field that takes the keys of the element's widget landed", async (t) => {
  // Editors that take the pointer from the line that is pressed, so that its click goes to the lines, and give the
  // focus to a field of their own beside them; the second has two such fields, the third one in another part of the page.
  const editor = (id, y, fields) =>
    `<div id="${id}" ${at(0, y, 300, 60)}><div class="lines" ${at(0, 0, 200, 60)}><span ${at(0, 0, 100, 20)}>x</span>
     </div>${fields}</div>`;
  const page = await open(
    t,
    editor("one", 0, `<textarea ${at(250, 0, 1, 1)}></textarea>`) +
      editor("two", 100, `<textarea ${at(250, 0, 1, 1)}></textarea><input ${at(250, 30, 40, 20)}>`) +
      editor("three", 200, "") +
      `<input id="search" ${at(400, 0, 100, 20)}>`,
  );
  await page.evaluate(() => {
    for (const lines of document.querySelectorAll(".lines")) {
      lines.addEventListener("pointerdown", (event) => lines.setPointerCapture(event.pointerId));
      lines.addEventListener("mousedown", (event) => {
        event.preventDefault();
        (lines.parentElement.querySelector("textarea") ?? document.getElementById("search")).focus();
      });
    }
  });

  const verdict = async (id) => {
    const line = await page.$(`#${id} span`);
    await line.evaluate(executorScript("click/arm_click_arrival"), { identity: null, containerSymbol });
    const { x, y } = await line.boundingBox();
    await page.mouse.click(x + 10, y + 10);
    return line.evaluate(executorScript("click/click_arrival"), { button: "left", containerSymbol });
  };
  assert.equal(await verdict("one"), null);
  for (const id of ["two", "three"]) assert.match((await verdict(id))?.missed, /^the click went to <div\.lines /, id);
  // Nor does a focus that the press left where it was.
  await page.focus("#one textarea");
  assert.match((await verdict("one"))?.missed, /^the click went to <div\.lines /);
});

test("an element that no longer stands for its target is not armed, and its press is kept from the page", async (t) => {
  const page = await open(
    t,
    `<ul ${at(0, 0, 300, 100, "margin:0;padding:0;list-style:none")}>
       <li ${at(0, 0, 300, 40)}><span>Invoice 1</span> <button>Archive</button></li>
       <li ${at(0, 50, 300, 40)}><span>Invoice 2</span> <button>Archive</button></li>
     </ul>`,
  );
  await page.evaluate(() => {
    window.heard = [];
    for (const type of ["pointerdown", "mousedown", "pointerup", "mouseup", "click"]) {
      document.addEventListener(type, () => window.heard.push(type), true);
    }
  });
  const identity = { label: "Archive", tag: "button", rowText: "Invoice 1", isAlike: true, container: null };
  const button = await page.$("li:first-child button");
  const arm = () => button.evaluate(executorScript("click/arm_click_arrival"), { identity, containerSymbol });
  const { x, y, width, height } = await button.boundingBox();
  const press = () => page.mouse.click(x + width / 2, y + height / 2);
  const relabel = (text) => page.evaluate((text) => (document.querySelector("li span").textContent = text), text);

  // A row that reads otherwise already: nothing is armed.
  await relabel("Invoice 2b");
  const changed = await arm();
  assert.equal(changed.found, "Archive");
  assert.match(changed.row, /^Invoice 2b\b/);
  // Given to another row between the arming and the press, as a list keyed by place does when its first row goes.
  await relabel("Invoice 1");
  assert.equal(await arm(), null);
  await relabel("Invoice 2");
  await press();
  const verdict = await button.evaluate(executorScript("click/click_arrival"), { button: "left", containerSymbol });
  assert.match(verdict.withheld.row, /^Invoice 2\b/);
  assert.deepEqual(await page.evaluate(() => window.heard), []);
  // A press on the same row is heard.
  await relabel("Invoice 1");
  assert.equal(await arm(), null);
  await press();
  assert.equal(await button.evaluate(executorScript("click/click_arrival"), { button: "left", containerSymbol }), null);
  assert.deepEqual(await page.evaluate(() => window.heard), [
    "pointerdown",
    "mousedown",
    "pointerup",
    "mouseup",
    "click",
  ]);
});
