import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { TEXT_INDEX_REQUEST, beginScan, scanViewport, scripts } from "./scan.js";
import { NESTED_ROWS } from "./nested_rows.js";
import { CONTAINER_KEY, handOverShadowRoots, script, useBrowser } from "./support.js";
import { checkPerceivedRecords } from "../../harness/testing/perceived-records.js";
import { asAttributeValue } from "../../harness/sites/index.js";

const browser = useBrowser();
const byText = (elements, text) => elements.findLast((element) => element.text === text);
const byId = (elements, id) => elements.find((element) => element.attrs?.id === id);
const repeat = (count, item) => Array.from({ length: count }, (_, index) => item(index)).join("");
const panel = (content, style = "") =>
  `<div id="panel" style="height: 200px; width: 300px; overflow: auto; ${style}">${content}</div>`;
const rows = (count) => repeat(count, (i) => `<div class="row" style="height: 25px">Row ${i}</div>`);
const RECYCLING_LIST = readFileSync(new URL("../../harness/sites/pages/recycling-list.js", import.meta.url), "utf8");
const EXPANDING_ROWS = readFileSync(new URL("../../harness/sites/pages/expanding-rows.js", import.meta.url), "utf8");
const SHIFTING_RING = readFileSync(new URL("../../harness/sites/pages/shifting-ring.js", import.meta.url), "utf8");
const OVERSCAN_COLUMNS = readFileSync(
  new URL("../../harness/sites/pages/overscan-columns.js", import.meta.url),
  "utf8",
);
const WINDOW_LIST = readFileSync(new URL("../../harness/sites/pages/window-list.js", import.meta.url), "utf8");
const FILLED_IN_VIEW_ROWS = readFileSync(
  new URL("../../harness/sites/pages/filled-in-view-rows.js", import.meta.url),
  "utf8",
);
const APPENDED_ROWS = readFileSync(new URL("../../harness/sites/pages/appended-rows.js", import.meta.url), "utf8");
const HISTORY_ROWS = readFileSync(new URL("../../harness/sites/pages/history-rows.js", import.meta.url), "utf8");
const FRAMED_FORM = readFileSync(new URL("../../harness/sites/pages/framed-form.js", import.meta.url), "utf8");
const ESTIMATED_ROWS = readFileSync(
  new URL("../../harness/sites/pages/estimated-rows-list.js", import.meta.url),
  "utf8",
);
const MEASURED_ROWS = readFileSync(new URL("../../harness/sites/pages/measured-rows.js", import.meta.url), "utf8");
const DRAWN_BLOCK_TABLE = readFileSync(
  new URL("../../harness/sites/pages/drawn-block-table.js", import.meta.url),
  "utf8",
);
const SORTED_POOL_LIST = readFileSync(
  new URL("../../harness/sites/pages/sorted-pool-list.js", import.meta.url),
  "utf8",
);
const KEPT_VIEWS_LIST = readFileSync(new URL("../../harness/sites/pages/kept-views-list.js", import.meta.url), "utf8");
const MEASURED_CARDS = readFileSync(new URL("../../harness/sites/pages/measured-cards.js", import.meta.url), "utf8");
const TASK_RENDERED_GRID = readFileSync(
  new URL("../../harness/sites/pages/task-rendered-grid.js", import.meta.url),
  "utf8",
);
const LATE_PAGED_LIST = readFileSync(new URL("../../harness/sites/pages/late-paged-list.js", import.meta.url), "utf8");
const LATE_SIZED_ROWS = readFileSync(new URL("../../harness/sites/pages/late-sized-rows.js", import.meta.url), "utf8");
const DRAWN_RANGE_LIST = readFileSync(
  new URL("../../harness/sites/pages/drawn-range-list.js", import.meta.url),
  "utf8",
);
const PLACE_KEYED_ROWS = readFileSync(
  new URL("../../harness/sites/pages/place-keyed-rows.js", import.meta.url),
  "utf8",
);
const SHIELDED_LIST = readFileSync(
  new URL("../../harness/sites/pages/scroll-shielded-list.js", import.meta.url),
  "utf8",
);
const SHOWN_BAR = readFileSync(new URL("../../harness/sites/pages/scroll-shown-bar.js", import.meta.url), "utf8");

test("an element is named by path, selector and node key", async (t) => {
  const page = await browser.open(t, '<div>a</div><div>b</div><div><button data-testid="go">Go</button></div>');
  const { elements, snapshot } = await scanViewport(page);
  const button = elements.find(({ tag }) => tag === "button");
  const box = await page.locator("button").boundingBox();

  assert.equal(button.path, "html[1]>html[1]>body[1]>div[3]>button[1]");
  assert.equal(button.selector, 'button[data-testid="go"]');
  assert.deepEqual([button.x, button.y, button.width], [box.x, box.y, box.width].map(Math.round));
  assert.equal(button.hitOffsetX, button.hitX - box.x);
  assert.equal(snapshot.pathToKey[button.path], "body[0]/div[2]/button[0]");
  assert.equal(snapshot.selToKey[button.selector], "body[0]/div[2]/button[0]");
});

test("only what a pointer can reach is found, also in closed shadow roots and same-origin frames", async (t) => {
  const page = await browser.open(
    t,
    `<div id="host"></div>
     <iframe style="border: 0" srcdoc="<button onmouseup=''>Framed</button><div id=inner></div><script>
       inner.attachShadow({ mode: 'closed' }).innerHTML = '<button>Both</button>';
       document.querySelector('button').addEventListener('click', () => {});
     </script>"></iframe>
     <p style="position: relative"><button>Covered</button><b style="position: absolute; inset: -5px"></b></p>
     <button style="pointer-events: none">Inert</button>
     <script>host.attachShadow({ mode: "closed" }).innerHTML = "<span></span><button>Shadowed</button>"</script>`,
  );
  const { elements, snapshot } = await scanViewport(page);
  assert.deepEqual(
    elements.filter(({ tag }) => tag === "button").map(({ text, path }) => [text, path, snapshot.pathToKey[path]]),
    [
      ["Shadowed", "html[1]>html[1]>body[1]>div[1]>>S>>button[1]", "body[0]/div[0]/S>button[0]"],
      [
        "Framed",
        "html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>body[1]>button[1]",
        "body[0]/iframe[0]/F>html/body[0]/button[0]",
      ],
      [
        "Both",
        "html[1]>html[1]>body[1]>iframe[1]>>F>>html[1]>body[1]>div[1]>>S>>button[1]",
        "body[0]/iframe[0]/F>html/body[0]/div[0]/S>button[0]",
      ],
    ],
  );
  const { nodes } = snapshot;
  const framed = nodes["body[0]/iframe[0]/F>html/body[0]/button[0]"];
  assert.deepEqual([framed.di, framed.listeners, framed.onProps], [1, { click: 1 }, { onmouseup: true }]);
  assert.equal(nodes["body[0]/iframe[0]/F>html"].frameHostKey, "body[0]/iframe[0]");
  assert.equal(nodes["body[0]/div[0]/S>button[0]"].shadowHostKey, "body[0]/div[0]");
  assert.deepEqual(nodes["body[0]/div[0]"].shadowChildKeys, ["body[0]/div[0]/S>button[0]"]);
});

// A frame shows its document inside its border and padding. Only the top strip of the button is free of the footer, so
// a point made or followed into the frame at another place than the one the viewport shows misses it.
test("a button in a same-origin frame is found, and recorded, at a point that a press reaches", async (t) => {
  const framed =
    `<button onclick="parent.pressed = true" style="position:absolute;left:30px;top:40px;width:120px;height:60px">Go` +
    `</button><div style="position:fixed;left:0;right:0;top:56px;bottom:0;background:#ddd">Footer</div>`;
  const page = await browser.open(
    t,
    `<iframe style="position:absolute;left:200px;top:150px;width:300px;height:200px;border:14px solid;padding:6px"
             srcdoc="${framed.replaceAll('"', "&quot;")}"></iframe>`,
  );
  const { elements, snapshot } = await scanViewport(page);
  const button = elements.find(({ tag }) => tag === "button");
  const box = await page.frames()[1].locator("button").boundingBox();

  // In the page's viewport, as the point is: 200 + 14 + 6 + 30 and 150 + 14 + 6 + 40. So is the snapshot's box.
  assert.deepEqual([button.x, button.y], [250, 210]);
  const { rect } = snapshot.nodes[snapshot.pathToKey[button.path]];
  assert.deepEqual([rect.x, rect.y, rect.right, rect.bottom], [250, 210, 370, 270]);
  assert.ok(Math.abs(button.hitX - button.hitOffsetX - box.x) < 0.01, `${button.hitX - button.hitOffsetX} ≠ ${box.x}`);
  assert.ok(Math.abs(button.hitY - button.hitOffsetY - box.y) < 0.01, `${button.hitY - button.hitOffsetY} ≠ ${box.y}`);
  await page.mouse.click(button.hitX, button.hitY);
  assert.equal(await page.evaluate("window.pressed"), true);
});

test("a same-origin frame whose document hides what a user can scroll to is scanned scrolled, and recorded so", async (t) => {
  // Where the button lies below the frame's fold, it is found with the frame's document scrolled, where it scrolls, and
  // at the point where the page then showed it; not at all where the frame's viewport clips its document. Where it only
  // overhangs the fold, it is found where the frame rests.
  const below = `<div style="height: 400px">Top</div><button onclick="parent.pressed = true">Far</button>`;
  const cases = [
    ["a document taller than its frame", "", below, "scrolled"],
    ["one whose root hides its overflow", "", `<style>html { overflow: hidden }</style>${below}`, "none"],
    ["one whose body hides it", "", `<style>body { overflow: hidden }</style>${below}`, "none"],
    ["a frame that does not scroll", 'scrolling="no"', below, "none"],
    [
      "a button that overhangs the fold",
      "",
      `<button style="height: 400px" onclick="parent.pressed = true">Far</button>`,
      "at rest",
    ],
  ];
  for (const [label, attributes, framed, expected] of cases) {
    const page = await browser.open(
      t,
      `<iframe ${attributes} style="position:absolute;left:100px;top:80px;width:300px;height:200px;border:4px solid"
               srcdoc="${framed.replaceAll('"', "&quot;")}"></iframe>`,
    );
    const { elements } = await scanViewport(page);
    const button = elements.find(({ tag }) => tag === "button");
    const found = !button ? "none" : button.discoveryFrames ? "scrolled" : "at rest";
    assert.equal(found, expected, label);
    if (!button) continue;
    const frame = "html[1]>html[1]>body[1]>iframe[1]";
    const scrolls = button.discoveryFrames ?? [{ framePath: frame, discoveryScrollY: 0 }];
    assert.deepEqual(
      scrolls.map(({ framePath }) => framePath),
      [frame],
      label,
    );
    assert.equal(await page.frames()[1].evaluate(() => scrollY), 0, `${label}: the frame is put back`);
    await page.frames()[1].evaluate((top) => scrollTo(0, top), scrolls[0].discoveryScrollY);
    const box = await page.frames()[1].locator("button").boundingBox();
    assert.deepEqual([button.x, button.y], [Math.round(box.x), Math.round(box.y)], label);
    await page.mouse.click(button.hitX, button.hitY);
    assert.equal(await page.evaluate("window.pressed"), true, label);
  }
});

test("an element that its content covers whole is found at its own points, in every scan", async (t) => {
  const page = await browser.open(
    t,
    `<div style="position: relative; width: 300px; height: 18px; margin: 40px">
       <div style="position: absolute; left: 41.7%; top: -6.2px; width: 34px; height: 28px; box-sizing: border-box;
                   border: 1px solid; border-radius: 3px" role="slider" aria-valuenow="42" aria-label="Volume">
         <div id="touch" style="width: 100%; height: 100%"></div>
       </div>
     </div>
     <a href="/tea" style="display: block; width: 80px"><img alt="Tea" style="display: block; width: 80px; height: 40px"></a>
     <div id="list" style="overflow: auto; width: 200px; height: 100px; scrollbar-width: none">
       ${repeat(12, (i) => `<button style="display: block; width: 100%; height: 25px">Item ${i}</button>`)}
     </div>`,
  );
  for (let scan = 0; scan < 20; scan++) {
    const { elements } = await scanViewport(page);
    const listed = elements.map(({ tag, attrs }) => `${tag} ${attrs?.role ?? attrs?.id ?? attrs?.href ?? attrs?.alt}`);
    assert.deepEqual(
      ["div slider", "div touch", "a /tea", "img Tea", "div list"].filter((element) => !listed.includes(element)),
      [],
      `scan ${scan} listed ${listed}`,
    );
    if (scan === 0) assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  }
});

test("a point that lands on what an element holds finds only a visible control that takes the pointer", async (t) => {
  const page = await browser.open(
    t,
    `<section id="card" style="width: max-content">
       <div id="wrap"><div id="inner"><button style="display: block">Buy</button></div></div>
     </section>
     <div id="hidden" role="button" tabindex="0" style="visibility: hidden">
       <button style="visibility: visible">Shown</button>
     </div>
     <div style="pointer-events: none">
       <span id="inert" role="button" tabindex="0"><b style="pointer-events: auto">Inert</b></span>
     </div>
     <div id="editor" contenteditable="true"><p>Draft</p></div>`,
  );
  for (let scan = 0; scan < 5; scan++) {
    const { elements } = await scanViewport(page);
    const ids = elements.map(({ attrs }) => attrs?.id).filter(Boolean);
    assert.deepEqual(ids, ["editor"], `scan ${scan}`);
    const buy = byText(elements, "Buy");
    const box = await page.locator("button", { hasText: "Buy" }).boundingBox();
    assert.ok(buy.hitX >= box.x && buy.hitX <= box.x + box.width, `Buy is pressed at ${buy.hitX}`);
  }
});

// However its owner and what holds it are transformed, a frame's elements are placed where the page shows them.
for (const [name, around, own] of [
  ["scaled and turned", "transform: scale(0.8) rotate(8deg)", ""],
  ["turned and scaled by their own properties", "rotate: -12deg; scale: 1.25", ""],
  ["sheared, sized by its border box", "", "transform: matrix(0.9, 0.2, -0.1, 1.1, 10, 5); box-sizing: border-box"],
]) {
  test(`the elements of a same-origin frame ${name} are placed where they stand`, async (t) => {
    const framed = repeat(4, (i) => `<button style='display: block; margin: 6px'>Framed ${i}</button>`);
    const page = await browser.open(
      t,
      `<div style="margin: 80px 0 0 120px; width: 320px; ${around}">
         <iframe srcdoc="${framed}" style="width: 240px; height: 180px; border: 6px solid; padding: 4px 9px; ${own}">
         </iframe>
       </div>`,
    );
    await page.waitForFunction(() => document.querySelector("iframe").contentDocument?.querySelector("button"));
    const { elements } = await scanViewport(page);

    assert.deepEqual(
      elements.filter(({ path }) => path.includes(">>F>>") && path.includes("button")).map(({ text }) => text),
      ["Framed 0", "Framed 1", "Framed 2", "Framed 3"],
    );
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// The list mounts only the rows that the frame's window shows, at the paths of the rows that it has unmounted above: the
// scan's sweep of the frame's document finds other rows at the paths of those at rest, as a frame's own scan would.
test("the rows that a same-origin frame's document mounts as it is scrolled are each recorded where they were found", async (t) => {
  const framed = `<body><script data-virtual>${FRAMED_FORM}</script></body>`;
  const page = await browser.open(
    t,
    `<iframe srcdoc="${asAttributeValue(framed)}"
             style="margin-left: 120px; width: 260px; height: 200px; border: 5px solid"></iframe>`,
  );
  await page.waitForFunction(() => document.querySelector("iframe").contentDocument?.querySelector("button"));
  // Scrolled once and back, the list holds its rows at rest in the order that a sweep and its way back leave them: a
  // list that places its rows by the way it was scrolled is another case.
  const scrolled = (y) => page.frames()[1].evaluate((top) => scrollTo(0, top), y);
  for (const y of [160, 0]) await scrolled(y).then(() => page.waitForTimeout(100));
  const { elements } = await scanViewport(page);
  const rows = elements.filter(({ path, tag }) => path.includes(">>F>>") && tag === "button");
  const texts = rows.map(({ text }) => Number(text.replace("Framed ", ""))).sort((first, second) => first - second);
  assert.deepEqual(
    texts,
    Array.from({ length: 12 }, (_, index) => index + 1),
  );
  assert.ok(rows.some(({ text, discoveryFrames }) => text === "Framed 12" && discoveryFrames[0].discoveryScrollY > 0));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

test("a frame's owner is located within its own document, through the hosts of closed shadow trees too", async (t) => {
  const page = await browser.open(
    t,
    `<div></div><div id="host"></div><iframe srcdoc="<iframe style='border: 3px solid; padding: 4px 5px'></iframe>">`,
  );
  const nested = await page.frames()[2].frameElement();
  assert.deepEqual(await nested.evaluate(scripts.elementPath), {
    path: "html[1]>html[1]>body[1]>iframe[1]",
    contentMap: { x: 8, y: 7, xAxis: { x: 1, y: 0 }, yAxis: { x: 0, y: 1 }, perspective: { x: 0, y: 0 } },
  });
  const shadowed = await page.evaluateHandle(() => {
    const add = (host, mode, tag) => host.attachShadow({ mode }).appendChild(document.createElement(tag));
    return add(add(document.getElementById("host"), "closed", "p"), "open", "iframe");
  });
  assert.deepEqual(await shadowed.evaluate(scripts.elementPath), {
    path: "html[1]>html[1]>body[1]>div[2]>>S>>p[1]>>S>>iframe[1]",
    contentMap: { x: 2, y: 2, xAxis: { x: 1, y: 0 }, yAxis: { x: 0, y: 1 }, perspective: { x: 0, y: 0 } },
  });
});

// A frame's map is found by asking the browser where it places points of the frame's box; what the page replaced or
// listens for must not change the answer.
const TURNED_FRAME = `<div style="margin: 90px 0 0 140px; width: 300px; transform: rotate(20deg) scale(0.8)">
   <iframe srcdoc="<button>Framed</button>" style="width: 240px; height: 160px; border: 5px solid"></iframe>
 </div>`;
const rounded = (map) =>
  JSON.parse(JSON.stringify(map, (key, value) => (typeof value === "number" ? +value.toFixed(3) : value)));
const ownerFacts = async (page) => (await page.locator("iframe").elementHandle()).evaluate(scripts.elementPath);

for (const [name, hostile] of [
  ["removes PointerEvent", "window.PointerEvent = undefined;"],
  ["replaces dispatchEvent", "EventTarget.prototype.dispatchEvent = () => true;"],
  [
    "replaces the offsets",
    "for (const axis of ['offsetX', 'offsetY']) Object.defineProperty(MouseEvent.prototype, axis, { get: () => 0 });",
  ],
  [
    "stops the events that it hears in capture",
    `window.addEventListener("${CONTAINER_KEY}.placing", (event) => event.stopImmediatePropagation(), true);`,
  ],
]) {
  test(`a turned frame's map is the browser's on a page that ${name}`, async (t) => {
    const expected = rounded((await ownerFacts(await browser.open(t, TURNED_FRAME))).contentMap);
    assert.notEqual(expected.xAxis.y, 0, "the frame is turned");
    const page = await browser.open(t, `<script>${hostile}</script>${TURNED_FRAME}`);
    assert.deepEqual(rounded((await ownerFacts(page)).contentMap), expected);
  });
}

test("a frame that may be turned and whose points cannot be placed gives no map, and its elements no place", async (t) => {
  // Where the bootstrap runs after the page's scripts, the scripts keep what they find: here no pointer event to place
  // points with.
  const options = { bootstrap: false };
  const hostile = "<script>window.PointerEvent = undefined</script>";
  const turned = await browser.open(t, `${hostile}${TURNED_FRAME}`, options);
  await turned.waitForFunction(() => document.querySelector("iframe").contentDocument?.querySelector("button"));
  for (const name of ["action", "shadow", "selector"]) {
    await turned.evaluate(script(`browser_assets/js/bootstrap/${name}_bootstrap.js`));
  }
  assert.equal("contentMap" in (await ownerFacts(turned)), false);
  // Nothing is said of where the frame shows its elements: the host places none by the owner's record, and no point of
  // the page is taken for one of the frame's.
  const { elements } = await scanViewport(turned);
  const owner = elements.find(({ tag }) => tag === "iframe");
  assert.equal(owner.tag, "iframe");
  assert.equal("frameContent" in owner, false);
  assert.deepEqual(
    elements.filter(({ path }) => path.includes(">>F>>")).map(({ path }) => path),
    [],
  );

  // One that nothing transforms is placed at the corner of its content all the same.
  const plain = await browser.open(t, `${hostile}<iframe style="margin: 30px; border: 4px solid"></iframe>`, options);
  assert.deepEqual((await ownerFacts(plain)).contentMap, {
    x: 4,
    y: 4,
    xAxis: { x: 1, y: 0 },
    yAxis: { x: 0, y: 1 },
    perspective: { x: 0, y: 0 },
  });
});

// The host places what a frame's own scan finds by the panels around the frame: each must be told where it stood.
test("a frame's owner in a panel within a panel names both, as they stood where the owner was found", async (t) => {
  const page = await browser.open(
    t,
    `<div id="outer" style="height: 200px; width: 400px; overflow: auto">
       <div style="height: 300px"></div>
       <div id="inner" style="height: 150px; width: 300px; overflow: auto; border: 3px solid">
         <div style="height: 50px"></div><iframe srcdoc="<p>Framed</p>" style="height: 300px"></iframe>
       </div>
       <div style="height: 300px"></div>
     </div>`,
  );
  const owner = (await scanViewport(page)).elements.find(({ tag }) => tag === "iframe");
  assert.equal(owner.discoveryContainerSelector, "#outer");
  const { frameScrollers } = owner;
  assert.deepEqual(
    frameScrollers.map(({ selector, scrollTop }) => [selector, scrollTop]),
    [
      ["#inner", 0],
      ["#outer", owner.discoveryContainerScrollTop],
    ],
  );
  // With the outer panel back where the owner was found, each client area is where it was said to be.
  const areas = await page.evaluate((top) => {
    document.querySelector("#outer").scrollTop = top;
    return ["#inner", "#outer"].map((selector) => {
      const panel = document.querySelector(selector);
      const box = panel.getBoundingClientRect();
      return [box.x + panel.clientLeft, box.y + panel.clientTop, panel.clientWidth, panel.clientHeight];
    });
  }, owner.discoveryContainerScrollTop);
  assert.deepEqual(
    frameScrollers.map(({ x, y, width, height }) => [x, y, width, height]),
    areas,
  );
});

// A box in a shadow root that shows the owner through a slot clips the frame as a panel of the light tree does.
test("a frame's owner that a shadow root shows through a slot in a panel names that panel", async (t) => {
  for (const mode of ["open", "closed"]) {
    const page = await browser.open(
      t,
      `<x-pane id="host"><iframe srcdoc="<p>Framed</p>" style="height: 300px"></iframe></x-pane>
       <script>host.attachShadow({ mode: "${mode}" }).innerHTML =
         '<div id="panel" style="height: 150px; width: 300px; overflow: auto"><div style="height: 50px"></div><slot></slot></div>'
       </script>`,
    );
    const owner = (await scanViewport(page)).elements.find(({ tag }) => tag === "iframe");
    const { frameScrollers } = owner;
    assert.deepEqual(
      frameScrollers?.map(({ scrollTop, x, y, width, height }) => [scrollTop, x, y, width, height]),
      [[0, 8, 8, 300, 150]],
      mode,
    );
  }
});

test("records carry the element's text, attributes and surroundings", async (t) => {
  const page = await browser.open(
    t,
    `<style>#star::before { content: "\\2605  Star" }</style>
     <h2>Account</h2>
     <p><label for="city">Your <select><option>ignored</select> city</label>
       <input id="city" value="Oslo" readonly list="cities" aria-describedby="help" title="${"x".repeat(99)}😀">
       <datalist id="cities"><option value="Oslo"><option>Rome</option></datalist><small id="help">As on  your card</small>
     <p><label><input id="agree" type="checkbox" checked> Agree</label>
     <button id="star"></button>
     <button id="icon"><svg width="20" height="20"><title>Close</title></svg></button>`,
  );
  const { elements } = await scanViewport(page, { includeOuterHTML: true });
  assert.deepEqual(byId(elements, "city").semantic_hints, {
    label: "Your city",
    heading: "Account",
    readonly: "true",
    description: "As on your card",
    suggestions: "Oslo, Rome",
  });
  assert.deepEqual(byId(elements, "city").attrs, { id: "city", value: "Oslo", title: `${"x".repeat(99)}…` });
  assert.deepEqual(byId(elements, "agree").semantic_hints, {
    label: "Agree",
    heading: "Account",
    "aria-checked": "true",
  });
  assert.deepEqual(
    ["city", "star", "icon"].map((id) => byId(elements, id).text),
    ["Oslo", "★ Star", "Close"],
  );
  assert.equal(
    byId(elements, "icon").outerHTML,
    '<button id="icon"><svg width="20" height="20"><title></title></svg></button>',
  );
});

test("a record of a control that reads like another keeps the text of its row, outside the control", async (t) => {
  const page = await browser.open(
    t,
    `<ul><li><span>Item 1</span> <button id="d1">Delete</button></li>
       <li>Item  2 <b>new</b><button id="d2">Delete</button><script>"not text"</script></li>
       <li><img alt="Ada" width="10" height="10"><div><button id="e3">Edit</button><button id="d3">Delete</button></div></li>
       <li><span>Bob</span><div><button id="e4">Edit</button><button id="d4">Delete</button></div></li></ul>
     <p>Name <input id="name"></p>
     <div id="cards"><div></div><div></div></div>
     <script>
       // Each card shows its own "Open" in a shadow root of its own.
       for (const [host, name, id] of [[cards.children[0], "Cy", "o1"], [cards.children[1], "Di", "o2"]]) {
         host.attachShadow({ mode: "open" }).innerHTML = \`<span>\${name}</span><button id="\${id}">Open</button>\`;
       }
     </script>`,
  );
  const { elements } = await scanViewport(page);
  assert.deepEqual(
    ["d1", "d2", "d3", "e3", "d4", "name", "o1", "o2"].map((id) => byId(elements, id).rowText),
    ["Item 1", "Item 2 new", "Ada Edit", "Ada Delete", "Bob Edit", undefined, "Cy", "Di"],
  );
});

test("rows that read the same however their text is laid out, or shown by images, tie and are told apart by order", async (t) => {
  const page = await browser.open(
    t,
    `<ul><li>Item 2<button id="b0">Buy</button></li>
       <li> Item&nbsp;&nbsp;\n 2 <!-- a note --><button id="b1">Buy</button></li>
       <li>Item 22<button id="b2">Buy</button></li></ul>
     <ul><li>Item <b>3</b> <button id="c0">Buy</button></li>
       <li>Item 3<button id="c1">Buy</button></li></ul>
     <ul><li><img alt="Ada" width="10" height="10"><button id="e0">Edit</button></li>
       <li>Ada<button id="e1">Edit</button></li></ul>`,
  );
  const { elements } = await scanViewport(page);
  assert.deepEqual(
    ["b0", "b1", "b2", "c0", "c1", "e0", "e1"].map((id) => [byId(elements, id).rowText, byId(elements, id).rowOrder]),
    [
      ["Item 2", 0],
      ["Item 2", 1],
      ["Item 22", undefined],
      ["Item 3", 0],
      ["Item 3", 1],
      ["Ada", 0],
      ["Ada", 1],
    ],
  );
});

test("a record whose row reads like another's keeps the text of the part around it that tells them apart", async (t) => {
  const page = await browser.open(t, NESTED_ROWS);
  const { elements } = await scanViewport(page);
  assert.deepEqual(
    ["p1", "p2", "c1", "t1", "c2", "w2", "f", "g"].map((id) => byId(elements, id).rowText),
    // Two comments of one post that read the same stay a tie: the post's text cannot tell them apart.
    ["Post 1 · Share", "Post 2 · Share", "Nice", "Nice", "Post 2 Nice", "Wow", "Fruits Apple", "Greens Apple"],
  );
});

test("a control in a closed shadow root is named by the texts assigned to the slots of its label and its own", async (t) => {
  const page = await browser.open(
    t,
    `<div id="field"><span slot="label">Email</span><span slot="what">address</span><b slot="hint">Never shared</b></div>
     <script>field.attachShadow({ mode: "closed" }).innerHTML = \`<label for="box"><slot name="label">Label</slot></label>
       <input id="box" aria-describedby="hint"><button>Clear <slot name="what"></slot></button>
       <small id="hint"><slot name="hint"></slot></small>\`</script>`,
  );
  const { elements } = await scanViewport(page);
  const { label, description } = byId(elements, "box").semantic_hints;
  assert.deepEqual([label, description], ["Email", "Never shared"]);
  assert.ok(byText(elements, "Clear address"));
});

test("the values of password and hidden inputs are in no answer", async (t) => {
  const page = await browser.open(
    t,
    `<style>input::after { content: attr(value) }</style>
     <form style="padding: 20px">
       <input type="password" value="secret-one"><input type="PASSWORD" value="secret-two">
       <input type="hidden" value="secret-three"><input type="hidden" value="secret-four"><input value="public">
     </form>`,
  );
  await page.locator("input").first().fill("secret-typed");
  const scan = await scanViewport(page, { includeOuterHTML: true });
  assert.equal(scan.elements.filter(({ tag }) => tag === "input").length, 3);

  const answers = [
    scan,
    await page.evaluate(scripts.searchBundle, scan.elements),
    await page.evaluate(scripts.textIndex, TEXT_INDEX_REQUEST),
    await page.evaluate(scripts.codec, { cands: scan.elements }),
    await page.evaluate(scripts.candidateSnapshot, { cands: scan.elements }),
    await page.evaluate(scripts.selectorSnapshot, { sels: scan.elements }),
  ];
  for (const answer of answers) {
    assert.match(JSON.stringify(answer), /public/);
    assert.doesNotMatch(JSON.stringify(answer), /secret/);
  }
});

test("a hostile page is captured", async (t) => {
  const page = await browser.open(
    t,
    `<button id="constructor" __proto__="a" constructor="b">One</button><button id="__proto__">Two</button>
     <form id="booking"><input name="id"><input name="children"><input name="parentElement"><input name="tagName"></form>
     <iframe src="https://other.test/"></iframe>
     <script>
       Element.prototype.getBoundingClientRect = Document.prototype.elementFromPoint = () => { throw new Error("no") };
       Array.prototype.toJSON = () => "mangled";
       window.Node = window.Element = undefined;
       Object.defineProperty(document.querySelector("button"), "trap", { enumerable: true, get() { throw 1 } });
       document.querySelector("button").foreign = frames[0];
     </script>`,
    { documents: { "https://other.test/": "<p>Elsewhere</p>" } },
  );
  const { elements, snapshot } = await scanViewport(page);
  assert.deepEqual(
    ["One", "Two"].map((text) => byText(elements, text).selector),
    ["#constructor", "#__proto__"],
  );
  assert.deepEqual(Object.entries(snapshot.nodes["body[0]/button[0]"].attrs), [
    ["id", "constructor"],
    ["__proto__", "a"],
    ["constructor", "b"],
  ]);
  const { id, tagName, childKeys, parentKey } = snapshot.nodes["body[0]/form[0]"];
  assert.deepEqual([id, tagName, childKeys.length, parentKey], ["booking", "FORM", 4, "body[0]"]);
});

test("a form is captured whatever its controls are called", async (t) => {
  const names = "nodeType textContent innerText firstElementChild nextElementSibling previousElementSibling".split(" ");
  const controls = names.map((name) => `<input name="${name}">`).join("");
  const page = await browser.open(
    t,
    `<h1>Editor</h1><form id="edit" style="padding: 20px">Node ${controls}</form><p>End`,
  );
  const { elements, snapshot } = await scanViewport(page);
  const form = byId(elements, "edit");
  assert.deepEqual([form.selector, form.semantic_hints.heading], ["#edit", "Editor"]);
  assert.equal(byText(elements, "End").path, "html[1]>html[1]>body[1]>p[1]");
  const { textContent, childKeys } = snapshot.nodes[snapshot.pathToKey[form.path]];
  assert.deepEqual([textContent, childKeys.length], ["Node ", names.length]);
  assert.match((await page.evaluate(scripts.searchBundle, [form])).flat["#edit"], /Node$/);
});

test("a page whose named elements hide the document's id lookup is captured", async (t) => {
  const page = await browser.open(
    t,
    `<img name="getElementById" width="20" height="20">
     <label for="city">City</label><input id="city"><button id="go" aria-describedby="hint">Go</button>`,
  );
  const { elements, snapshot } = await scanViewport(page);
  const go = byId(elements, "go");
  assert.deepEqual([go.selector, snapshot.pathToKey[go.path]], ["#go", "body[0]/button[0]"]);
  assert.ok(snapshot.nodes["body[0]/label[0]"] && snapshot.nodes["body[0]/input[0]"]);
  assert.equal((await page.evaluate(scripts.searchBundle, [go])).flat["#go"], "go hint Go");
  const label = byText(elements, "City");
  for (const [name, request] of [
    ["candidateSnapshot", { cands: [label] }],
    ["selectorSnapshot", { sels: [label] }],
  ]) {
    assert.ok((await page.evaluate(scripts[name], request)).nodes["body[0]/label[0]"], name);
  }
});

for (const style of ["", "scroll-behavior: smooth"]) {
  test(`all rows of a scroll panel are found, and the panel is restored (${style || "plain"})`, async (t) => {
    const page = await browser.open(t, panel(rows(200), style));
    await page.locator("#panel").evaluate((element) => element.scrollTo({ top: 25, behavior: "instant" }));
    const found = (await scanViewport(page)).elements.filter(({ attrs }) => attrs?.class === "row");
    assert.equal(new Set(found.map(({ text }) => text)).size, 200);
    assert.equal(await page.locator("#panel").evaluate((element) => element.scrollTop), 25);

    assert.equal(byText(found, "Row 3").discoveryContainerSelector, undefined);
    for (const { text, discoveryContainerSelector, discoveryContainerScrollTop, hitY } of found.slice(20)) {
      assert.equal(discoveryContainerSelector, "#panel");
      assert.equal(text, `Row ${Math.floor((discoveryContainerScrollTop + hitY - 8) / 25)}`);
    }
  });
}

test("the panels of two copies of one component are each named through their hosts", async (t) => {
  // Each copy's panel is the only "#panel" of its closed root: its rows read "A 0", "B 0" and so on.
  const page = await browser.open(
    t,
    `<x-panel data-rows="A"></x-panel><x-panel data-rows="B"></x-panel>
     <script>
       customElements.define("x-panel", class extends HTMLElement {
         connectedCallback() {
           const rows = Array.from({ length: 40 }, (_, i) => \`<div class="row" style="height: 25px">\${this.dataset.rows} \${i}</div>\`);
           this.attachShadow({ mode: "closed" }).innerHTML =
             \`<div id="panel" style="height: 200px; width: 300px; overflow: auto">\${rows.join("")}</div>\`;
         }
       });
     </script>`,
  );
  const { elements } = await scanViewport(page);
  const named = (text) => byText(elements, text).discoveryContainerSelector;

  assert.match(named("A 30"), />>S>>#panel$/);
  assert.match(named("B 30"), />>S>>#panel$/);
  assert.notEqual(named("A 30"), named("B 30"));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

test("records and the snapshot give the boxes of the page as it stands after its panels are put back", async (t) => {
  // Scrolling the panel moves an element outside it for good, after the viewport was probed.
  const page = await browser.open(
    t,
    `<p id="moved" style="position: relative; margin: 0; height: 30px">Moves</p>${panel(rows(40))}
     <script>panel.addEventListener("scroll", () => (moved.style.top = "100px"));</script>`,
  );
  const { elements, snapshot } = await scanViewport(page);
  const box = await page.locator("#moved").boundingBox();
  const record = byId(elements, "moved");
  assert.equal(record.y, Math.round(box.y));
  assert.equal(snapshot.nodes[snapshot.pathToKey[record.path]].rect.y, box.y);
  assert.equal(box.y, 108);
});

// A list that renders a scroll in the frame after it shows, until then, what it showed at the offset before.
for (const [name, options] of [
  ["", {}],
  [", rendering in the frame after a scroll", { renderOnFrame: true }],
]) {
  test(`rows of a list that recycles its elements are described as the list shows them where they were found${name}`, async (t) => {
    const page = await browser.open(
      t,
      `<div id="grid"></div><script>${RECYCLING_LIST}; mountRecyclingList(grid, ${JSON.stringify({ count: 1000, ...options })})</script>`,
    );
    const found = (await scanViewport(page)).elements.filter(({ attrs }) => attrs?.class === "row");
    assert.ok(found.some(({ discoveryContainerScrollTop }) => discoveryContainerScrollTop > 0));

    // As an action does: the container back where the row was found, the page's next frames, then the selector.
    const shown = await page.evaluate(async (records) => {
      const grid = document.querySelector("#grid");
      const scrollTo = async (top) => {
        grid.scrollTop = top;
        grid.dispatchEvent(new Event("scroll"));
        for (let frame = 0; frame < 2; frame++) await new Promise((resolve) => requestAnimationFrame(resolve));
      };
      const shownAt = [];
      for (const { selector, discoveryContainerScrollTop: top = 0 } of records) {
        await scrollTo(top);
        const row = document.querySelector(selector);
        shownAt.push([row?.textContent, Math.round(row?.getBoundingClientRect().y)]);
        await scrollTo(0);
      }
      return shownAt;
    }, found);
    assert.deepEqual(
      shown,
      found.map(({ text, y }) => [text, y]),
    );
    for (const { hitY, hitOffsetY = 0, y } of found) assert.equal(hitY - hitOffsetY, y);
  });
}

test("a row that its list has given to another element by the time the scan is done is perceived where it shows then", async (t) => {
  const page = await browser.open(
    t,
    `<div id="grid"></div><script>${SHIFTING_RING}; mountShiftingRing(grid, { count: 100 })</script>`,
  );
  const { elements } = await scanViewport(page);
  const perceived = elements.filter(({ attrs }) => attrs?.class === "row").map(({ path, text }) => [path, text]);
  // Every row on show, by its element's path and its text.
  const shown = await page.evaluate(() => {
    const rows = [...document.querySelectorAll(".row")].filter((row) => {
      const box = row.getBoundingClientRect();
      return document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2) === row;
    });
    const position = (row) => [...row.parentElement.children].indexOf(row) + 1;
    return rows.map((row) => [`html[1]>html[1]>body[1]>div[1]>div[1]>div[${position(row)}]`, row.textContent]);
  });
  const sorted = (pairs) => pairs.sort(([first], [second]) => first.localeCompare(second));
  assert.equal(shown.length, 10);
  assert.deepEqual(sorted(perceived), sorted(shown));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

/** A page of one recycling list, `grid`, mounted with `options`; `then` runs after it is mounted. */
const openRecyclingList = (t, options, then = "") =>
  browser.open(
    t,
    `<div id="grid"></div><script>${RECYCLING_LIST}; mountRecyclingList(grid, ${JSON.stringify(options)}); ${then}</script>`,
  );

// Which of its nodes the list deals a row to depends on how it got there, and it leaves them where its scrolling put
// them until it puts them in order, half a second after the last scroll: a lookup that puts it straight back at an
// offset finds other nodes there, elsewhere among their siblings.
test("a control that a list hands out by the way it was scrolled is not described where it was found", async (t) => {
  const options = { count: 500, control: "Open", controlEvery: 25, dealsOnJump: true, reorderAfter: 500 };
  const page = await openRecyclingList(t, options);
  const { elements } = await scanViewport(page);
  assert.deepEqual(
    elements.filter(({ tag }) => tag === "button").map(({ text }) => text),
    ["Open 0"],
  );
  // The rows that the list shows below its window at rest are still found with it scrolled.
  assert.ok(elements.some(({ discoveryContainerScrollTop }) => discoveryContainerScrollTop > 0));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// Nodes that never move among their siblings, dealt their rows by the way the list got to an offset: a scan that steps
// back to an offset finds each row where it found it, while a lookup that puts the list back in one jump finds other
// rows in those nodes. Where every row reads "Open", the control stays in its node with its text, in another row. Rows
// found within a ring's reach of where the list rests are dealt alike either way, and are perceived where found.
for (const [name, options, then, isSweptKept] of [
  ["whose nodes show other rows after a jump", { controlEvery: 25 }, "", true],
  ["whose rows read alike and that rests far down", {}, "grid.scrollTop = 6000", false],
]) {
  test(`a list ${name} is perceived as a lookup finds it`, async (t) => {
    const page = await openRecyclingList(
      t,
      { count: 500, control: "Open", inPlace: true, dealsOnJump: true, ...options },
      then,
    );
    const restsAt = await page.evaluate(() => document.querySelector("#grid").scrollTop);
    const { elements } = await scanViewport(page);
    const isSwept = ({ discoveryContainerScrollTop = restsAt }) => discoveryContainerScrollTop !== restsAt;
    assert.equal(elements.some(isSwept), isSweptKept);
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// Draws a block of its rows anew only once the rows in view reach its edge, starting the block some rows above them:
// which row a drawn row shows at an offset depends on how the table got there, its rows always in their order. A scan
// that steps the table back to where it found a row finds it there, while a lookup that puts the table there in one
// move from where it rests finds the block drawn from another row.
test("a table that draws a block of its rows by the way it got to an offset is perceived as a lookup finds it", async (t) => {
  const page = await browser.open(
    t,
    `<div id="list"></div><script>${DRAWN_BLOCK_TABLE}; mountDrawnBlockTable(list, { count: 200 })</script>`,
  );
  const { elements } = await scanViewport(page);
  const cells = elements.filter(({ tag, text }) => tag === "td" && /^Row \d+$/.test(text));
  // Rows far below the first block are perceived, each at an offset that a lookup reaches in one move.
  assert.ok(
    cells.some(
      ({ text, discoveryContainerScrollTop }) => Number(text.slice(4)) > 40 && discoveryContainerScrollTop > 0,
    ),
    JSON.stringify(cells.map(({ text }) => text)),
  );
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// Each element shows the row at its place among those in view, or each row has an element of its own, mounted in the
// order of the rows, so that every step of the sweep shows other rows under the paths that the first step found rows
// under. Each of them is an element of its own at the offset that showed it, and a lookup that puts the list there
// finds it under its path: rows far down are perceived, and all hold.
const FAR_DOWN_LISTS = [
  {
    keys: "place",
    kind: "gives each element the row at its place among those in view",
    todo: "a position keeps one hit for each node and one record for each path at a scroll of the window, whatever the offsets of the container: a node found at rest that shows another row at a later step of the sweep is not found again, and only the rows at paths that no earlier step found are perceived (12 of 2,000, none past Row 17)",
  },
  {
    keys: "item",
    kind: "mounts an element for each row in range in the order of the rows",
    todo: "a position takes each path once at a scroll of the window, whatever the offsets of the container: an element that a later step of the sweep mounts under a path found at rest is not found, and only the rows at paths that no earlier step found are perceived (12 of 2,000, none past Row 17)",
  },
];
for (const { keys, kind, todo } of FAR_DOWN_LISTS) {
  test(`rows of a list that ${kind} are perceived far down`, { todo }, async (t) => {
    const page = await browser.open(
      t,
      `<div id="list"></div><script>${PLACE_KEYED_ROWS}; mountPlaceKeyedRows(list, { count: 2000, keys: "${keys}" })</script>`,
    );
    const { elements } = await scanViewport(page);
    const rows = elements.filter(({ attrs }) => attrs?.class === "row");
    const numbers = rows.map(({ text }) => Number(text.slice(4)));
    assert.ok(Math.max(...numbers) > 100, JSON.stringify(numbers));
    assert.ok(rows.length > 40, JSON.stringify(numbers));
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// Draws the range of lines around those in view anew only once they leave it, and deals its lines to the nodes that it
// keeps in order, as an editor's gutter does: the node that a step of the scan found a line in can show another line
// once the list is put back there in one move, and which one depends on where the list was before. What is perceived
// holds however the list gets back to where it was found, and what is on show at rest is perceived.
test("a list that draws the range of its lines by the way it got to an offset, keeping its nodes, is perceived as a lookup finds it", async (t) => {
  const page = await browser.open(
    t,
    `<div id="list"></div><script>${DRAWN_RANGE_LIST}; mountDrawnRangeList(list, { keepsNodes: true })</script>`,
  );
  const { elements } = await scanViewport(page);
  const lines = elements.filter(({ text }) => /^Line \d+$/.test(text));
  assert.equal(lines.filter(({ discoveryContainerSelector }) => !discoveryContainerSelector).length, 10);
  assert.ok(
    lines.some(({ discoveryContainerScrollTop }) => discoveryContainerScrollTop > 0),
    JSON.stringify(lines.map(({ text }) => text)),
  );
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  // As a user might leave it: at its far end and back, each in one move, a short way down and back, or at each offset
  // where a line was found and back.
  const offsets = [...new Set(lines.map(({ discoveryContainerScrollTop: offset = 0 }) => offset))];
  for (const moves of [[12000, 0], [150, 0], ...offsets.map((offset) => [offset, 0])]) {
    for (const top of moves) {
      await page.evaluate((to) => (document.getElementById("list").scrollTop = to), top);
      await page.waitForTimeout(100);
    }
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  }
});

// Lists that change while they are swept and yet keep each row in its node, however they get to an offset: a clock
// among the rows ticks, each row is filled in as it first comes into view and stays so, or the rows grow and shrink on
// a timer. All their rows are perceived, however far from the view at rest they were found, also on a busy page, whose
// frames come late and whose observers are told of them later still (a CPU slowed twentyfold).
const SIXTY_ROWS = Array.from(
  { length: 60 },
  (_, index) => `<div class="row" style="height: 30px; overflow: hidden"><button>Row ${index}</button></div>`,
);
const plainList = (rows) => `<div id="list" style="height: 300px; width: 300px; overflow: auto">${rows}</div>`;
const FILLED_IN_VIEW = `${plainList(SIXTY_ROWS.map(() => `<div style="height: 30px"></div>`).join(""))}
  <script>
    const observer = new IntersectionObserver((entries) => {
      for (const { target, isIntersecting } of entries) {
        if (!isIntersecting || target.firstChild) continue;
        target.innerHTML = "<button>Row " + [...list.children].indexOf(target) + "</button>";
        observer.unobserve(target);
      }
    }, { root: list });
    for (const row of list.children) observer.observe(row);
  </script>`;
for (const [name, html, { cpuSlowdown } = {}] of [
  [
    "whose clock ticks while it is swept",
    `${plainList(`<time id="clock">0</time>${SIXTY_ROWS.join("")}`)}
    <script>let ticks = 0; setInterval(() => (clock.textContent = String(++ticks)), 30)</script>`,
  ],
  ["whose rows are filled in as they come into view", FILLED_IN_VIEW],
  ["whose rows are filled in as they come into view, on a busy page", FILLED_IN_VIEW, { cpuSlowdown: 20 }],
  [
    "whose rows grow and shrink on a timer",
    `${plainList(SIXTY_ROWS.join(""))}
    <script>
      [...list.children].forEach((row, index) => {
        let isTall = false;
        row.style.transition = "height 200ms";
        setInterval(() => (row.style.height = (isTall = !isTall) ? "44px" : "22px"), 300 + (index % 5) * 50);
      });
    </script>`,
  ],
]) {
  test(`the rows of a plain list ${name} are perceived, however far from its view they were found`, async (t) => {
    const page = await browser.open(t, html);
    await page.waitForFunction(() => document.querySelector("#list button"));
    if (cpuSlowdown) {
      const session = await page.context().newCDPSession(page);
      await session.send("Emulation.setCPUThrottlingRate", { rate: cpuSlowdown });
    }
    const { elements } = await scanViewport(page);
    const rows = elements.filter(({ tag, text }) => tag === "button" && /^Row \d+$/.test(text));
    assert.equal(new Set(rows.map(({ text }) => text)).size, 60, JSON.stringify(rows.map(({ text }) => text)));
  });
}

// The list's first row folds up at its first scroll, which brings row 10 into view at rest, cut by the list's lower
// edge, and row 10 narrows a pixel at each scroll: the sweep finds it first at an offset, and it is narrower by the
// time the list is back where it rests. Its record from that offset is taken out, and it is perceived as it stands
// at rest.
test("a row that a sweep found elsewhere and resized, on show at rest once the sweep is done, is perceived there", async (t) => {
  const page = await browser.open(
    t,
    `<div id="list"></div>
    <script>${EXPANDING_ROWS}; mountExpandingRows(list, { foldsFirst: true, narrows: 10 })</script>`,
  );
  const { elements } = await scanViewport(page);
  const atRest = elements.filter(
    ({ text, discoveryContainerSelector }) => text === "Row 10" && !discoveryContainerSelector,
  );
  assert.equal(await page.evaluate(() => document.getElementById("list").scrollTop), 0);
  assert.equal(atRest.length, 1, JSON.stringify(elements.filter(({ text }) => text === "Row 10")));
  const unperceived = (await checkPerceivedRecords(page, elements)).filter((problem) =>
    problem.endsWith("perceives it"),
  );
  assert.deepEqual(unperceived, []);
});

// Scrolled to a row far down before the page is perceived, as a combo box opened on its value is: rows found with the
// list scrolled to its top are not where it rests, so their records name the list and the offset they were found at.
test("the rows of a list that rests away from its top are perceived at the offset where each was found", async (t) => {
  const page = await openRecyclingList(t, { count: 100 }, "grid.scrollTop = 600");
  const { elements } = await scanViewport(page);
  const rows = elements.filter(({ attrs }) => attrs?.class === "row");
  assert.ok(rows.some(({ text }) => text === "Row 0"));
  assert.equal(await page.evaluate(() => document.querySelector("#grid").scrollTop), 600);
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// The rows from the hundredth on are taller than the list estimates, and it measures rows only where it is left still:
// put back where the scan found its block of rows far down, it moves its own scroll by what the rows above the view
// measured beyond their estimate. The block's record names the offset at which its box was read; a lookup that puts the
// list there in one move finds it there.
test("a block of rows in a list that corrects its own scroll once put back is perceived at the offset where it was read", async (t) => {
  const page = await browser.open(
    t,
    `<div id="list"></div><script>${MEASURED_ROWS}; mountMeasuredRows(list, { tallFrom: 100 })</script>`,
  );
  const { elements } = await scanViewport(page);
  const block = elements.find(({ path }) => path === "html[1]>html[1]>body[1]>div[1]>div[1]");
  assert.ok(block?.discoveryContainerScrollTop > 5000, JSON.stringify(block));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// The grid renders the rows of an offset in a task posted at the frame after its scroll, as a scheduler does on a busy
// page: read at that frame, it shows the rows of the offset before, and its sizing element stands under the path of a
// row that it mounts at that offset once it has rendered.
test("a grid that renders its rows in a task after the frame of its scroll is read once it has rendered them", async (t) => {
  const page = await browser.open(
    t,
    `<div id="grid"></div><script>${TASK_RENDERED_GRID}; mountTaskRenderedGrid(grid)</script>`,
  );
  const { elements } = await scanViewport(page);
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// The wait for the page's render task must not take the scan down with a page whose message channel throws.
test("a list that listens to its scrolling is swept whole on a page whose message channel throws", async (t) => {
  const page = await browser.open(
    t,
    `<script>window.MessageChannel = function () { throw new Error("no channels here"); };</script>
     <div id="list" style="height: 200px; overflow: auto; width: 200px">${Array.from(
       { length: 60 },
       (_, index) => `<div style="height: 30px"><button>Row ${index}</button></div>`,
     ).join("")}</div>
     <script>list.addEventListener("scroll", () => {})</script>`,
  );
  const { elements } = await scanViewport(page);
  assert.equal(elements.filter(({ tag }) => tag === "button").length, 60);
});

test("the rows of a list that empties itself on a scroll and renders them later are perceived as they show at the end", async (t) => {
  const page = await openRecyclingList(t, { count: 100 }, "grid.renderDelay = 200");
  const { elements } = await scanViewport(page);
  const rows = elements.filter(({ attrs }) => attrs?.class === "row");
  const shown = await page.evaluate(() =>
    [...document.querySelectorAll(".row")]
      .filter(
        (row) => row.getBoundingClientRect().bottom <= document.querySelector("#grid").getBoundingClientRect().bottom,
      )
      .map((row) => row.textContent),
  );
  assert.equal(shown.length, 10);
  assert.deepEqual(rows.map(({ text }) => text).sort(), shown.sort());
  assert.ok(rows.every(({ path }) => path.startsWith("html[1]>html[1]>body[1]>")));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// The empty box that stands for the pages not rendered yet fills the view right after each move of the sweep, and the
// list renders the rows there, or a page more around the view, a while later: the box found then is no longer as found.
test("a list that renders a page of rows a while after a scroll is perceived as it stands once rendered", async (t) => {
  const page = await browser.open(
    t,
    `<div id="list"></div><script>${LATE_PAGED_LIST}; mountLatePagedList(list)</script>`,
  );
  const { elements } = await scanViewport(page);
  assert.ok(elements.some(({ text }) => /^Row 9\b/.test(text)));
  const tall = elements.filter(({ height }) => height > 300);
  assert.deepEqual(tall, []);
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

test("a panel that scrolls both ways is covered to its far corner", async (t) => {
  const cells = repeat(100, (i) => `<b style="float: left; width: 100px; height: 100px">${i}</b>`);
  const page = await browser.open(t, panel(`<div style="width: 1000px; height: 1000px">${cells}</div>`));
  assert.equal((await scanViewport(page)).elements.filter(({ tag }) => tag === "b").length, 100);
});

// The panel builds its last row only while it is scrolled down to it, each time anew: the same row, or a row that
// reads otherwise each time.
for (const [name, text, path, key] of [
  [
    "is described by the row that the panel builds there again",
    '"Last"',
    "html[1]>html[1]>body[1]>div[1]>div[1]>button[1]",
    "body[0]/div[0]/div[0]/button[0]",
  ],
  [
    "and builds again otherwise keeps what was seen of it",
    '"Last " + ++built',
    "div[1]>div[1]>button[1]",
    "disc:div[1]>div[1]>button[1]",
  ],
]) {
  test(`a row that its panel removes ${name}`, async (t) => {
    const page = await browser.open(
      t,
      `${panel('<div id="list" style="height: 1000px; position: relative"></div>')}
       <script>
         let built = 0;
         panel.onscroll = () => {
           list.innerHTML = panel.scrollTop < 800 ? "" : '<button style="position: absolute; top: 900px"></button>';
           if (panel.scrollTop >= 800) list.firstChild.textContent = ${text};
         };
       </script>`,
    );
    const { elements, snapshot } = await scanViewport(page);
    const row = elements.find(({ tag }) => tag === "button");
    assert.deepEqual([row.path, row.y, row.discoveryContainerScrollTop], [path, 108, 800]);
    const { rect, parentKey } = snapshot.nodes[key];
    assert.deepEqual([rect.y, parentKey], [108, "body[0]/div[0]/div[0]"]);
    // Nothing stands for the row at rest, so a record of its detached node is true.
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

test("the records' checker fails an element on show that no live record perceives, and a ghost beside its live self", async (t) => {
  const page = await browser.open(t, `<h1>Title</h1><p><button>Go <span>there</span></button></p>${panel(rows(3))}`);
  const { elements } = await scanViewport(page);
  const button = elements.find(({ tag }) => tag === "button");
  const row = byText(elements, "Row 1");
  const ghost = { ...row, path: row.path.replace("html[1]>html[1]>body[1]>", "") };

  assert.deepEqual(await checkPerceivedRecords(page, [...elements.filter((record) => record !== button), ghost]), [
    'button "Go there" at body[1]>p[1]>button[1]: on show, and no live record perceives it',
    'div "Row 1" at div[1]>div[2]: detached, while div at body[1]>div[1]>div[2] shows it',
  ]);
});

// A row cut by its scroller's lower edge is on show where the scroller shows as much of it as a scan probes (here 10 px
// of row 3 in one scroller), though its box's centre lies beyond the scroller; a sliver of 3 px (the other) is not.
test("the records' checker fails a row cut by its scroller's edge that no live record perceives", async (t) => {
  const scroller = (id, height) =>
    `<div id="${id}" style="height: ${height}px; width: 200px; overflow: auto; display: inline-block">${repeat(
      10,
      (i) => `<div style="height: 30px">${id} ${i}</div>`,
    )}</div>`;
  const page = await browser.open(t, `${scroller("cut", 100)} ${scroller("sliver", 93)}`);
  const { elements } = await scanViewport(page);
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);

  const others = elements.filter(({ text }) => text !== "cut 3" && text !== "sliver 3");
  assert.deepEqual(await checkPerceivedRecords(page, others), [
    'div "cut 3" at body[1]>div[1]>div[4]: on show, and no live record perceives it',
  ]);
});

// A detached record of a control that reads as others do is told from them by its row: the control at its path, or the
// one whose row reads as its own did, stands for it; where neither tells, the check cannot be made and fails.
test("the records' checker tells a ghost's live self among alike controls by its row, and fails where nothing tells", async (t) => {
  const page = await browser.open(t, `<ul>${repeat(3, (i) => `<li>Item ${i} <button>Open</button></li>`)}</ul>`);
  const { elements } = await scanViewport(page);
  const open = elements.find(({ tag, rowText }) => tag === "button" && rowText === "Item 1");
  const elsewhere = "ul[1]>li[7]>button[1]";
  const atItsPath = "ul[1]>li[2]>button[1]";
  const standing = "while button at body[1]>ul[1]>li[2]>button[1] shows it";
  const all = [1, 2, 3].map((n) => `body[1]>ul[1]>li[${n}]>button[1]`).join(", ");
  for (const [path, rowText, problem] of [
    [atItsPath, "Item 1", standing],
    [atItsPath, "Item 7", null],
    [elsewhere, "Item 1", standing],
    [elsewhere, "Item 7", null],
    [elsewhere, undefined, `and nothing tells which of the alike elements on show stands for it: ${all}`],
  ]) {
    assert.deepEqual(
      await checkPerceivedRecords(page, [...elements, { ...open, path, rowText }]),
      problem ? [`button "Open" at ${path}: detached, ${problem}`] : [],
      `${path} ${rowText}`,
    );
  }
  // The records that the runtime sends give no row text: the row is told by the detached record of the row found with
  // the control, beside what the parent of each alike control reads now.
  const sent = elements.map(({ rowText, rowOrder, ...record }) => record);
  const { rowText, rowOrder, ...button } = open;
  for (const [path, row, problem] of [
    [atItsPath, "Item 1Open", standing],
    [atItsPath, "Item 7Open", null],
    [elsewhere, "Item 1Open", standing],
    [elsewhere, "Item 7Open", null],
    [elsewhere, null, `and nothing tells which of the alike elements on show stands for it: ${all}`],
  ]) {
    const rowRecord = row && { ...button, tag: "li", text: row, path: path.replace(/>button\[1\]$/, "") };
    const problems = await checkPerceivedRecords(page, [
      ...sent,
      { ...button, path },
      ...(rowRecord ? [rowRecord] : []),
    ]);
    assert.deepEqual(
      problems.filter((text) => text.startsWith("button")),
      problem ? [`button "Open" at ${path}: detached, ${problem}`] : [],
      `${path} ${row}`,
    );
  }
});

test("a cell that its grid builds anew at each scroll is described where it was found, by the node shown there", async (t) => {
  const page = await browser.open(
    t,
    `<div id="table"></div><script>${OVERSCAN_COLUMNS}; mountOverscanColumns(table)</script>`,
  );
  const { elements, snapshot } = await scanViewport(page);
  const headers = elements.filter(({ attrs }) => attrs?.role === "columnheader");
  const atRest = headers.filter(({ discoveryContainerSelector }) => !discoveryContainerSelector);
  assert.deepEqual(atRest.map(({ text }) => text).sort(), ["Column 0", "Column 1", "Column 2", "Column 3", "Column 4"]);
  // Those that the table mounts only once it is scrolled sideways are perceived with the offsets that show them.
  assert.ok(headers.some(({ discoveryContainerScrollLeft }) => discoveryContainerScrollLeft > 0));
  assert.ok(elements.every(({ path }) => path.startsWith("html[1]>html[1]>body[1]>")));
  assert.ok(Object.keys(snapshot.nodes).every((key) => !key.startsWith("disc:")));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// The scan's own sweep takes the rows out of hit testing, and they come back a while after its last scroll: a hit test
// at rest before then passes through them to the list, which would leave what is on show unperceived.
// The list stands in the page, in a component's root, open or closed, and in a frame of the same origin: in each the
// pointer lands on the host or the frame first, and the hit test goes down to what stands there within it. Where the
// frame's document is the list, the rows shielded leave the pointer on the frame's root or body, which stand for it.
const SHIELDED_LIST_PLACES = [
  ["in the page", `<div id="list"></div><script>${SHIELDED_LIST}; mountScrollShieldedList(list)</script>`],
  ...[
    ["open", "an"],
    ["closed", "a"],
  ].map(([mode, article]) => [
    `in ${article} ${mode} shadow root`,
    `<div id="host"></div><script>${SHIELDED_LIST}
       mountScrollShieldedList(host.attachShadow({ mode: "${mode}" }).appendChild(document.createElement("div")))
     </script>`,
  ]),
  [
    "in a frame",
    `<iframe id="frame" style="border: 0; width: 400px; height: 300px" srcdoc="<div id=list></div>"></iframe>
     <script>${SHIELDED_LIST}
       frame.addEventListener("load", () => mountScrollShieldedList(frame.contentDocument.querySelector("#list")))
     </script>`,
  ],
  [
    "in a frame whose document it is",
    `<iframe id="frame" style="border: 0; width: 400px; height: 240px" srcdoc="<body style='margin: 0'>"></iframe>
     <script>${SHIELDED_LIST}
       frame.addEventListener("load", () => mountScrollShieldedList(frame.contentDocument.body))
     </script>`,
  ],
];

for (const [place, html] of SHIELDED_LIST_PLACES) {
  test(`rows that their list takes out of hit testing while it is scrolled are perceived at rest once it gives them back, ${place}`, async (t) => {
    const page = await browser.open(t, html);
    const { elements } = await scanViewport(page);
    const atRest = elements.filter(
      ({ tag, discoveryContainerSelector }) => tag === "span" && !discoveryContainerSelector,
    );
    assert.deepEqual(
      atRest.map(({ text }) => text).sort(),
      Array.from({ length: 8 }, (_, index) => `Row ${index}`),
    );
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// The bar that a scroll area shows only while it is scrolled is on show once the scan has swept the area and put it
// back, and is hidden again a second later: the sweep put it there, and nothing of the page at rest shows it. The area
// stands in the page, or in a frame whose elements the page's scan reads with its own.
const SHOWN_BAR_AREA = `<div id="area"></div><button>After</button><script>${SHOWN_BAR} mountScrollShownBar(area, { rows: 12 })</script>`;
const SHOWN_BAR_PLACES = [
  ["in the page", SHOWN_BAR_AREA],
  [
    "in a frame",
    `<iframe style="margin: 20px 0 0 60px; width: 360px; height: 300px; border: 4px solid"
             srcdoc="${asAttributeValue(SHOWN_BAR_AREA)}"></iframe>`,
  ],
];

for (const [place, html] of SHOWN_BAR_PLACES) {
  test(`a scroll bar that its area shows only while it is scrolled is not perceived from the scan's own sweep, ${place}`, async (t) => {
    const page = await browser.open(t, html);
    const barOf = () => (document.querySelector("iframe")?.contentDocument ?? document).querySelector(".bar");
    await page.waitForFunction(barOf);
    const { elements } = await scanViewport(page);
    const texts = elements.map(({ text }) => text);
    assert.ok(texts.includes("Row 0") && texts.includes("Row 11") && texts.includes("After"), JSON.stringify(texts));
    const bars = elements.filter(({ attrs }) => ["bar", "thumb"].includes(attrs?.class));
    assert.deepEqual(bars, []);
    await page.waitForFunction((bar) => getComputedStyle(bar).display === "none", await page.evaluateHandle(barOf));
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// What stands at a path at a later position is recorded there, with the window where it is then.
test("an element that moves onto a path already reported is recorded where it stands, and does not fail the scan", async (t) => {
  const page = await browser.open(
    t,
    `${panel(rows(30))}<div style="height: 1000px">First</div><div>Second</div><p style="margin-bottom: 800px">Third</p>
     <script>panel.addEventListener("scroll", () => panel.before(document.createElement("div")), { once: true })</script>`,
  );
  const scan = await beginScan(page);
  assert.equal(byText((await scan.at(0)).e, "First").path, "html[1]>html[1]>body[1]>div[3]");
  await page.evaluate(() => document.querySelector("div").remove());
  const later = (await scan.at(1000)).e;
  assert.deepEqual(
    later.map(({ text }) => text),
    ["Second", "Third"],
  );
  assert.deepEqual(
    [byText(later, "Second").path, byText(later, "Second").discoveryScrollY],
    ["html[1]>html[1]>body[1]>div[3]", 1000],
  );
  assert.equal(JSON.parse((await scan.finalize()).json).pathToKey["html[1]>html[1]>body[1]>div[3]"], "body[0]/div[2]");
});

// A list that the window virtualises mounts, further down, other rows at the paths of the rows that it has unmounted
// above: each position records the rows on show there.
test("each position records the rows of a list virtualised over the window that stand at paths found before", async (t) => {
  const page = await browser.open(
    t,
    `<h1>Rows</h1><div id="list"></div><script>${WINDOW_LIST}; mountWindowList(list, { count: 500 })</script>`,
  );
  const scan = await beginScan(page);
  const elements = [];
  for (const y of [0, 576, 1152, 1728]) elements.push(...(await scan.at(y)).e);
  const rows = elements.filter(({ attrs }) => attrs?.class === "row");
  const numbers = rows.map(({ text }) => Number(/^Row (\d+)/.exec(text)[1])).sort((first, second) => first - second);
  // Rows of 40 px below a heading, each once: the last position shows rows 42 to 59.
  assert.deepEqual(
    numbers,
    Array.from({ length: 60 }, (_, index) => index),
  );
  assert.equal(elements.filter(({ tag }) => tag === "button").length, 60);
  const pathsAt = (y) => new Set(rows.filter(({ discoveryScrollY }) => discoveryScrollY === y).map(({ path }) => path));
  assert.ok([...pathsAt(1728)].some((path) => pathsAt(0).has(path)));
  await scan.finalize();
  await page.evaluate(scripts.teardown);
  await page.evaluate(() => window.scrollTo(0, 0));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// A page that fills in each row as it first comes into the window's view: each position is read once the page has
// rendered the step's scroll and answered it, however soon after the step the collector runs, here at once, and also
// where layers of an animated blur make every frame slow to draw. Rows of 30 px: the last position alone shows the
// last ten.
for (const [name, blurredLayers] of [
  ["", 0],
  [", where its frames come late", 5],
]) {
  test(`each position of the window records the rows that a page fills in as they come into view${name}`, async (t) => {
    const page = await browser.open(
      t,
      `<div id="list"></div>
      <script>${FILLED_IN_VIEW_ROWS}; mountFilledInViewRows(list, { count: 70, blurredLayers: ${blurredLayers} })</script>`,
    );
    await page.waitForFunction(() => document.querySelector("#list button"));
    const scan = await beginScan(page);
    const elements = [];
    for (const y of [0, 360, 720, 1080, 1396]) elements.push(...(await scan.at(y)).e);
    const shown = new Set(elements.filter(({ tag }) => tag === "button").map(({ text }) => text));
    const rows = Array.from({ length: 70 }, (_, index) => `Row ${index}`);
    assert.deepEqual(
      rows.filter((row) => !shown.has(row)),
      [],
    );
    await scan.finalize();
    await page.evaluate(scripts.teardown);
    await page.evaluate(() => window.scrollTo(0, 0));
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// A block whose height a list takes from the rows measured so far grows as the scan goes down: a later position that
// finds it with another box records it again, and says which record its one stands for. What kept its box, in the
// document or in the viewport, is not recorded again.
test("an element found with another box at a later position is recorded again in place of its record", async (t) => {
  const page = await browser.open(
    t,
    `<div id="block" style="height: 3000px; padding-top: 30px; box-sizing: border-box">
       <div class="rows" style="height: 100%; background: #eee"></div>
     </div>
     <nav style="position: fixed; top: 0; right: 0"><a href="#top">Top</a></nav>
     <p id="note">Note</p>
     <script>addEventListener("scroll", () => (block.style.height = \`\${3000 + Math.round(scrollY)}px\`))</script>`,
  );
  const scan = await beginScan(page);
  const first = await scan.at(0);
  assert.deepEqual([byId(first.e, "block").height, byText(first.e, "Top").discoveryScrollY], [3000, 0]);
  const later = (await scan.at(600)).e;
  // The block, which what it holds covers whole there, and what it holds.
  const atTop = { discoveryScrollX: 0, discoveryScrollY: 0 };
  assert.deepEqual(
    later.map(({ attrs, height, supersedes }) => [attrs?.id ?? attrs?.class, height, supersedes]).sort(),
    [
      ["block", 3600, atTop],
      ["rows", 3570, atTop],
    ],
  );
  await scan.finalize();
  await page.evaluate(scripts.teardown);
  // As the host keeps them: the block's first record gives way.
  const kept = [...first.e.filter(({ height }) => height < 2970), ...later];
  assert.deepEqual(await checkPerceivedRecords(page, kept), []);
});

// A list sizes the block of its rows by the rows that it has measured, a while after its last scroll: the position's
// sweep is over by then, and its record of the block, made at rest, is given the size that the block has as the scan
// ends, where the block stands as it stood and reads as it read. What the block no longer holds is left as recorded.
test("a block that its list resizes in its place after the scan read it is recorded with its size at the end", async (t) => {
  const page = await browser.open(
    t,
    `<div id="list"></div><script>${LATE_SIZED_ROWS}; mountLateSizedRows(list, { count: 40, measureAfter: 300 })</script>`,
  );
  const scan = await beginScan(page);
  const { e: elements } = await scan.at(0);
  const block = elements.find(({ attrs }) => attrs?.class === "rows");
  assert.ok(block && block.height < 4000, JSON.stringify(block));
  await page.waitForTimeout(500);
  const { resized } = await page.evaluate(scripts.resized, { useBodyScroll: false });
  await scan.finalize();
  await page.evaluate(scripts.teardown);

  const height = await page.evaluate(() => document.querySelector(".rows").offsetHeight);
  assert.ok(height > block.height);
  assert.deepEqual(resized, [
    { path: block.path, discoveryScrollX: 0, discoveryScrollY: 0, width: block.width, height },
  ]);
  const asEnded = elements.map((record) => (record === block ? { ...record, height } : record));
  assert.deepEqual(await checkPerceivedRecords(page, asEnded), []);
  // As recorded, the block stands taller than its record says.
  const problems = await checkPerceivedRecords(page, elements);
  assert.deepEqual(
    problems.map((problem) => problem.startsWith(`div "${block.text}" at ${block.path}: box`)),
    [true],
  );
});

// A page that builds an element anew where it stood, reading the same, shows the same element: it is recorded once,
// as a scan that comes back to a position records nothing again there.
test("an element built anew in its place as the window scrolls is recorded once", async (t) => {
  const page = await browser.open(
    t,
    `<div id="bar" style="height: 600px"><button style="margin-top: 500px">Save</button></div>
     <div style="height: 3000px"></div><button id="end">End</button>
     <script>
       addEventListener("scroll", () => {
         bar.replaceChildren(Object.assign(document.createElement("button"), { textContent: "Save", style: "margin-top: 500px" }));
       });
     </script>`,
  );
  const scan = await beginScan(page);
  assert.ok(byText((await scan.at(0)).e, "Save"));
  assert.equal(byText((await scan.at(300)).e, "Save"), undefined);
  await page.evaluate(() => window.scrollTo(0, 1));
  assert.deepEqual((await scan.at(0)).e, []);
  await scan.finalize();
});

// A panel that appends each row at the end of its parent as it comes into view leaves its rows at rest in another order
// after each sweep, and its click handler, armed on its first scroll, has it swept again. A later visit of the window
// scroll records what the paths recorded there at rest find once it has swept the panel again, each record in place of
// the earlier one; a visit after which nothing moved records nothing anew.
test("a later visit of a window scroll records what its paths at rest find once a panel is swept again", async (t) => {
  const page = await browser.open(t, `<div id="list"></div><script>${APPENDED_ROWS}; mountAppendedRows(list)</script>`);
  const scan = await beginScan(page);
  const first = (await scan.at(0)).e;
  const later = (await scan.at(0)).e;
  assert.ok(later.length > 0);
  assert.ok(later.every(({ supersedes }) => supersedes?.discoveryScrollY === 0));
  assert.deepEqual((await scan.at(0)).e, []);
  await scan.finalize();
  await page.evaluate(scripts.teardown);
  // As the host keeps them: the records made at rest under the same paths give way.
  const given = new Set(later.map(({ path }) => path));
  const kept = [...first.filter((record) => record.discoveryContainerSelector || !given.has(record.path)), ...later];
  assert.deepEqual(await checkPerceivedRecords(page, kept), []);
});

// A list that renders on the frame after a scroll, and deals its rows anew from another element after a jump, shows
// its rows at rest in other elements once its sweep has put it back: the first visit of the window scroll where the page
// rests records each row on show as it stands then.
test("the first visit of the window's rest scroll records the rows that a swept list shows there in other elements", async (t) => {
  const options = { count: 500, control: "Open", controlEvery: 25, dealsOnJump: true, renderOnFrame: true };
  const html = `<div id="list"></div><script>${RECYCLING_LIST}; mountRecyclingList(list, ${JSON.stringify(options)})</script>`;
  const page = await browser.open(t, html);
  const scan = await beginScan(page);
  const { e: elements } = await scan.at(0);
  await scan.finalize();
  await page.evaluate(scripts.teardown);
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  assert.ok(elements.some(({ text, discoveryContainerSelector }) => text === "Open 0" && !discoveryContainerSelector));
});

// A list that appends each row coming into view after those it keeps leaves, after a sweep, rows out of view at paths
// that showed rows in view while it was swept; then it mounts its rows anew in their order. A later visit of the window
// scroll finds rows on show under paths that the scan saw, and recorded only at an offset of the panel: each is
// recorded as it stands, and what the page shows is perceived. The list mounts its rows anew as the first visit's sweep
// puts it back at the end, its second return to its top (the first begins the probing run, after a run that lets lazy
// content arrive): the first visit records them in their order, and the later visit's sweep leaves them out of order.
test("a later visit of a window scroll records the rows on show under paths that the scan saw only elsewhere", async (t) => {
  const html = `<div id="list"></div><script>${HISTORY_ROWS}; mountHistoryRows(list, { remountAtTop: 2 })</script>`;
  const page = await browser.open(t, html);
  const scan = await beginScan(page);
  const first = (await scan.at(0)).e;
  assert.ok(await page.evaluate(() => "remounted" in document.getElementById("list").dataset));
  const later = await scan.at(0);
  const { json } = await scan.finalize();
  await page.evaluate(scripts.teardown);
  // As the host keeps them: a record that stands for an earlier one, and one withdrawn, drop it.
  const isDropped = (record) =>
    !record.discoveryContainerSelector &&
    (later.withdrawn.some(({ path }) => path === record.path) ||
      later.e.some(({ path, supersedes }) => supersedes && (supersedes.path ?? path) === record.path));
  const kept = [...first.filter((record) => !isDropped(record)), ...later.e];
  assert.deepEqual(await checkPerceivedRecords(page, kept), []);
  assert.ok(later.e.some(({ text, discoveryContainerSelector }) => text === "Row 0" && !discoveryContainerSelector));
  // One record a path and moment, and the snapshot's paths are the records'.
  const moments = kept.map((record) =>
    JSON.stringify([record.path, record.discoveryScrollY, record.discoveryContainerScrollTop]),
  );
  assert.equal(new Set(moments).size, moments.length);
  assert.deepEqual(Object.keys(JSON.parse(json).pathToKey).sort(), [...new Set(kept.map(({ path }) => path))].sort());
});

/** The records of the answers as the host keeps them: one that stands for an earlier one, or withdraws it, drops it. */
function keptByHost(answers) {
  const kept = [];
  const drop = (path, { discoveryScrollX, discoveryScrollY, path: named }) => {
    const at = kept.findIndex(
      (record) =>
        record.path === (named ?? path) &&
        !record.discoveryContainerSelector &&
        !record.discoveryFrames &&
        record.discoveryScrollX === discoveryScrollX &&
        record.discoveryScrollY === discoveryScrollY,
    );
    if (at >= 0) kept.splice(at, 1);
  };
  for (const { e, withdrawn } of answers) {
    for (const record of e) {
      if (record.supersedes) drop(record.path, record.supersedes);
      kept.push(record);
    }
    for (const entry of withdrawn ?? []) drop(entry.path, entry);
  }
  return kept;
}

// A list that sorts its nodes a while after the last scroll, and puts a new hidden one before them at each sort, in
// view at two positions of the window: the second position's sweep has the list sort its nodes anew once back at rest,
// so that the paths recorded at the first find other rows. Those records give way to what the paths find there, and
// what the list shows is perceived where it stands.
test("records of a list made at one position of the window hold once a later position's sweep has sorted its nodes anew", async (t) => {
  const page = await browser.open(
    t,
    `<div style="height: 400px"></div><div id="list"></div><div style="height: 400px"></div>
    <script>${SORTED_POOL_LIST}; mountSortedPoolList(list, { count: 200, sortAfter: 100, spareOnSort: true })</script>`,
  );
  const scan = await beginScan(page);
  const answers = [await scan.at(0), await scan.at(380)];
  await scan.finalize();
  await page.evaluate(scripts.teardown);
  await page.evaluate(() => window.scrollTo(0, 0));
  const elements = keptByHost(answers);
  // As a user finds it, once the list has sorted its nodes after the scan's last scroll.
  await page.waitForTimeout(600);
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// A list whose shown nodes stand in order, with those it hides among them, and that moves these elsewhere among the
// shown ones at each sort, a while after the last scroll. The first position sees it sort; the second finds nothing new
// in it, and its sweep has the list sort anew once the position is over but for a watch of a list known to sort: the
// paths recorded at the first find other rows then, and those records give way to what the list shows.
test("records of a list that moves the nodes it hides among those it shows hold once a later position's sweep has it sort anew", async (t) => {
  const page = await browser.open(
    t,
    `<div style="height: 400px"></div><div id="list"></div><div style="height: 400px"></div>
    <script>${KEPT_VIEWS_LIST}; mountKeptViewsList(list, { count: 200, sortAfter: 400 })</script>`,
  );
  const scan = await beginScan(page);
  const answers = [await scan.at(0), await scan.at(380)];
  await scan.finalize();
  await page.evaluate(scripts.teardown);
  await page.evaluate(() => window.scrollTo(0, 0));
  const elements = keptByHost(answers);
  await page.waitForTimeout(800);
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// A block that grows once the window is far down is recorded there anew, in place of its record at rest, and reads
// otherwise there. Back at rest, with a panel swept again, it reads as it did at first: its record from far down names
// its path but no longer tells it, so it is recorded as it stands.
test("back at rest, an element whose only record was made elsewhere and reads otherwise is recorded as it stands", async (t) => {
  const html = `<div id="block" style="height: 1200px; background: #eee"><span id="label">Top</span></div>
    <div style="height: 3000px"></div>
    <div id="panel" style="position: fixed; right: 10px; bottom: 10px; height: 100px; width: 200px; overflow: auto">
      ${repeat(20, (i) => `<div style="height: 25px">Item ${i}</div>`)}</div>
    <script>
      addEventListener("scroll", () => {
        if (scrollY > 600) block.style.height = "1600px";
        label.textContent = scrollY > 300 ? "Deep" : "Top";
        panel.firstElementChild.className = "at" + Math.round(scrollY);
      });
    </script>`;
  const page = await browser.open(t, html);
  const scan = await beginScan(page);
  const answers = [];
  for (const y of [0, 720, 0]) answers.push(await scan.at(y));
  await scan.finalize();
  await page.evaluate(scripts.teardown);
  const kept = keptByHost(answers);
  assert.deepEqual(await checkPerceivedRecords(page, kept), []);
  assert.ok(kept.some(({ text, discoveryScrollY }) => text === "Top" && discoveryScrollY === 0));
});

// Lists in view at two positions of the window, fixed to it or in the page's flow, that change their rows between the
// two: `change` runs once the window has passed 100 px. Answers the records that the host keeps, checked true.
const LIST_PLACES = [
  ["fixed to the window", "position: fixed; top: 100px; left: 300px"],
  ["in the page's flow", "margin-top: 300px"],
];

async function perceivedAtTwoPositions(t, style, change, { nameWidth = "80px" } = {}) {
  const page = await browser.open(
    t,
    `<style>.row { height: 30px; white-space: nowrap } .row span { display: inline-block; width: ${nameWidth} }</style>
    <div id="list" style="${style}">
      ${repeat(8, (i) => `<div class="row"><span>Item ${i}</span><button>Open</button></div>`)}</div>
    <div style="height: 3000px"></div>
    <script>
      addEventListener("scroll", () => {
        if (scrollY < 100 || list.dataset.changed) return;
        list.dataset.changed = "yes";
        ${change}
      });
    </script>`,
  );
  const scan = await beginScan(page);
  const answers = [await scan.at(0), await scan.at(200)];
  await scan.finalize();
  await page.evaluate(scripts.teardown);
  const kept = keptByHost(answers);
  assert.deepEqual(await checkPerceivedRecords(page, kept), []);
  return kept;
}

// A list gives the place of a row to another item between the two positions: the new row's nodes stand where the
// dropped one's stood, in the document, or in the viewport for a list fixed to the window, and its "Open" reads as the
// dropped one's did. The later position records them in place of the dropped nodes' records, whose paths now find
// them, "Open" too: its row tells it from the dropped one, and a record kept of that would name its row where the path
// finds the other item's control. Where each name is as wide as its text, the new row's "Open" stands beside a longer
// name, and so elsewhere than the dropped one's: it is the control of the row that took the dropped row's place all
// the same.
for (const [where, style] of LIST_PLACES) {
  for (const [names, nameWidth] of [
    ["names of one width", "80px"],
    ["names as wide as their text", "auto"],
  ]) {
    test(`a later position records what a list ${where} with ${names} shows in the place of a dropped row, in place of that row's records`, async (t) => {
      const kept = await perceivedAtTwoPositions(
        t,
        style,
        `const row = list.children[2].cloneNode(true);
        row.firstChild.textContent = "Item 900";
        list.children[2].replaceWith(row);`,
        { nameWidth },
      );
      const given = "html[1]>html[1]>body[1]>div[1]>div[3]";
      assert.deepEqual(
        kept
          .filter(({ path }) => path.startsWith(given))
          .map(({ tag, text, rowText, discoveryScrollY }) => [tag, text, rowText, discoveryScrollY])
          .sort(),
        [
          ["button", "Open", "Item 900", 200],
          ["div", "Item 900Open", undefined, 200],
          ["span", "Item 900", undefined, 200],
        ],
      );
    });
  }
}

// A list takes a new item at its head between the two positions, and drops its last row: each row's nodes stay, one
// place further down, so that each path recorded at the first position finds the row above's nodes at the second.
// Each row is recorded there anew, under the path that finds it, in place of the records that its path and its nodes
// had, and what stands at the head is perceived by its own record alone.
for (const [where, style] of LIST_PLACES) {
  test(`a later position records the rows of a list ${where} that took a new item at its head, each where it stands`, async (t) => {
    const kept = await perceivedAtTwoPositions(
      t,
      style,
      `const row = list.children[0].cloneNode(true);
      row.firstChild.textContent = "Item 90";
      list.prepend(row);
      list.lastElementChild.remove();`,
    );
    const shown = ["Item 90", ...Array.from({ length: 7 }, (_, i) => `Item ${i}`)];
    const rowsOf = (tag, told) =>
      kept
        .filter((record) => record.tag === tag)
        .map((record) => [record.path.replace(/^.*>div\[(\d+)\]>.*$/, "$1"), told(record), record.discoveryScrollY])
        .sort(([first], [second]) => first - second);
    const expected = shown.map((name, at) => [`${at + 1}`, name, 200]);
    assert.deepEqual(
      rowsOf("span", ({ text }) => text),
      expected,
    );
    assert.deepEqual(
      rowsOf("button", ({ rowText }) => rowText),
      expected,
    );
  });
}

// What a later visit of a window scroll finds under a path recorded there at rest in place of what the record tells: a
// row given other content is recorded anew, in place of the earlier record; a row now hidden, and a path that finds
// nothing, have their records withdrawn, and their paths leave the snapshot.
test("a later visit of a window scroll withdraws the records at rest whose paths find nothing on show", async (t) => {
  const page = await browser.open(t, `<div id="list">${repeat(5, (i) => `<p>Row ${i}</p>`)}</div>`);
  const scan = await beginScan(page);
  const first = (await scan.at(0)).e;
  const pathOf = (text) => first.find((record) => record.text === text).path;
  await page.evaluate(() => {
    const rows = document.querySelectorAll("#list > p");
    rows[0].textContent = "Row X";
    rows[3].style.display = "none";
    rows[4].remove();
  });
  const later = await scan.at(0);
  const atTop = { discoveryScrollX: 0, discoveryScrollY: 0 };
  const list = first.find(({ attrs }) => attrs?.id === "list").path;
  assert.deepEqual(
    later.e.map(({ text, path, supersedes }) => [text, path, supersedes]),
    [
      ["Row X", pathOf("Row 0"), atTop],
      ["Row X Row 1 Row 2", list, atTop],
    ],
  );
  const withdrawn = ["Row 3", "Row 4"].map((text) => ({
    path: pathOf(text),
    discoveryScrollX: 0,
    discoveryScrollY: 0,
  }));
  const byPath = (first, second) => first.path.localeCompare(second.path);
  assert.deepEqual(later.withdrawn.sort(byPath), withdrawn);
  const { json } = await scan.finalize();
  const mapped = Object.keys(JSON.parse(json).pathToKey);
  assert.deepEqual(
    withdrawn.filter(({ path }) => mapped.includes(path)),
    [],
  );
  await page.evaluate(scripts.teardown);
  // As the host keeps them.
  const gone = new Set([pathOf("Row 0"), list, ...withdrawn.map(({ path }) => path)]);
  const kept = [...first.filter(({ path }) => !gone.has(path)), ...later.e];
  assert.deepEqual(await checkPerceivedRecords(page, kept), []);
});

test("a panel is scrolled again only when it or its listeners have changed", async (t) => {
  const page = await browser.open(t, panel(rows(30)));
  const scan = await beginScan(page);
  const hitTests = async () => (await scan.at(0))._phase.anchorInputCount;
  const probe = () => page.evaluate(scripts.postScan, { useBodyScroll: false });
  const withPanel = await hitTests();
  assert.ok((await hitTests()) < withPanel);

  await page.evaluate(() => document.querySelector(".row:last-child").classList.add("new"));
  assert.equal(await hitTests(), withPanel);
  assert.deepEqual([(await probe()).actionabilityMutationCount, (await probe()).forceInPlaceRescan], [1, false]);

  await page.evaluate(() => document.querySelector(".row").addEventListener("click", () => {}));
  assert.equal(await hitTests(), withPanel);
  assert.equal((await probe()).forceInPlaceRescan, true);
});

// What the scan counts to learn that the page's controls changed under it: attribute changes alone, in the page's own
// tree and in components' shadow roots, open or closed, those attached later included: with a host added, to a host
// already in the page, and those that markup declared once the browser hands them over.
test("changes to controls under the scan are counted in shadow roots too", async (t) => {
  const page = await browser.open(
    t,
    `<button id="plain">Plain</button><open-part></open-part><closed-part></closed-part><div id="later"></div>
     <div id="standing"></div><div id="declaring"></div>
     <script>
       const fill = (root) => (root.innerHTML = "<button>In root</button>");
       fill(document.querySelector("open-part").attachShadow({ mode: "open" }));
       window.closedRoot = document.querySelector("closed-part").attachShadow({ mode: "closed" });
       fill(closedRoot);
     </script>`,
  );
  await beginScan(page);
  const count = async () =>
    (await page.evaluate(scripts.postScan, { useBodyScroll: false })).actionabilityMutationCount;
  assert.equal(await count(), 0);

  await page.evaluate(() => document.querySelector("#plain").setAttribute("aria-pressed", "true"));
  assert.equal(await count(), 1);
  await page.evaluate(() => (document.querySelector("open-part").shadowRoot.querySelector("button").disabled = true));
  assert.equal(await count(), 2);
  await page.evaluate(() => window.closedRoot.querySelector("button").setAttribute("aria-expanded", "true"));
  assert.equal(await count(), 3);
  // A component added under the scan, whose root is attached as it is built.
  await page.evaluate(() => {
    const part = document.createElement("late-part");
    const root = part.attachShadow({ mode: "closed" });
    root.innerHTML = "<button>Late</button>";
    window.lateButton = root.querySelector("button");
    document.querySelector("#later").append(part);
  });
  await page.evaluate(() => window.lateButton.setAttribute("tabindex", "0"));
  assert.equal(await count(), 4);

  await page.evaluate(() => {
    const root = document.querySelector("#standing").attachShadow({ mode: "closed" });
    root.innerHTML = "<button>Standing</button>";
    window.standingButton = root.querySelector("button");
  });
  await page.evaluate(() => window.standingButton.setAttribute("aria-pressed", "true"));
  assert.equal(await count(), 5);

  await page.evaluate(() =>
    document
      .querySelector("#declaring")
      .setHTMLUnsafe('<p><template shadowrootmode="closed"><button>Declared</button></template></p>'),
  );
  assert.equal(await handOverShadowRoots(page), false);
  await page.evaluate(
    (key) =>
      (window[Symbol.for(key)].getShadowRoot(document.querySelector("#declaring p")).querySelector("button").disabled =
        true),
    CONTAINER_KEY,
  );
  assert.equal(await count(), 6);
});

// The rows stand in a closed shadow root within the panel, which a watch of the panel's own tree does not see into; a
// root attached after the first pass, showing rows of the same size in place of the element's own, changes what the
// panel shows without a change in any tree watched before.
for (const [name, change] of [
  [
    "a row in a closed shadow root within it",
    () => (window.rowsRoot.querySelector(".row:last-child").textContent = "Changed"),
  ],
  [
    "a shadow root attached to an element within it since",
    () => {
      const root = document.querySelector("#late").attachShadow({ mode: "closed" });
      root.innerHTML = Array.from({ length: 20 }, (_, i) => `<div style="height: 25px">Late ${i}</div>`).join("");
    },
  ],
]) {
  test(`a panel is scrolled again once ${name} has changed`, async (t) => {
    const page = await browser.open(
      t,
      `${panel(`<rows-host></rows-host><div id="late">${rows(20)}</div>`)}
       <script>
         window.rowsRoot = document.querySelector("rows-host").attachShadow({ mode: "closed" });
         rowsRoot.innerHTML = ${JSON.stringify(rows(30))};
       </script>`,
    );
    const scan = await beginScan(page);
    const hitTests = async () => (await scan.at(0))._phase.anchorInputCount;
    await hitTests();
    const unchanged = await hitTests();
    assert.equal(await hitTests(), unchanged);

    await page.evaluate(change);
    assert.ok((await hitTests()) > unchanged);
  });
}

// Roots attached while their hosts stood outside the panel, one in the other's, are watched once brought within it.
test("a panel is scrolled again once a row has changed in a root that was brought into it", async (t) => {
  const page = await browser.open(
    t,
    `${panel(`<div id="late">${rows(20)}</div>`)}<div id="away"><div id="outer"></div></div>
     <script>
       const inner = document.querySelector("#outer").attachShadow({ mode: "closed" });
       inner.innerHTML = "<div id='inner'></div>";
       window.rowsRoot = inner.querySelector("#inner").attachShadow({ mode: "closed" });
       rowsRoot.innerHTML = ${JSON.stringify(rows(30))};
     </script>`,
  );
  const scan = await beginScan(page);
  const hitTests = async () => (await scan.at(0))._phase.anchorInputCount;
  await hitTests();
  await page.evaluate(() => document.querySelector("#late").replaceChildren(document.querySelector("#away")));
  await hitTests();
  const unchanged = await hitTests();
  assert.equal(await hitTests(), unchanged);

  await page.evaluate(() => (window.rowsRoot.querySelector(".row:last-child").textContent = "Changed"));
  assert.ok((await hitTests()) > unchanged);
});

test("an element is reported once a scan, at most maxNodes at a position, until the scan starts over", async (t) => {
  const page = await browser.open(
    t,
    repeat(30, (i) => `<div style="height: 50px">Row ${i}</div>`),
  );
  const scan = await beginScan(page);
  const first = await scan.at(0, { maxNodes: 10 });
  assert.deepEqual([first.e.length, first.newPaths.length, first.newPaths[2]], [10, 15, "div[3]"]);

  const [next] = (await scan.at(360)).e;
  assert.deepEqual([next.text, next.discoveryScrollY], ["Row 15", 360]);

  assert.equal(await page.evaluate(scripts.prepare), true);
  assert.equal((await scan.at(0, { seenPathsList: [] })).e.length, 15);
});

test("walking positions itself, the collector stops at the deadline and on a page that undoes scrolling", async (t) => {
  const page = await browser.open(t, '<div style="height: 3000px"></div><button>End</button>');
  const scan = await beginScan(page);
  const positions = [0, 800, 1600, 2310].map((y) => ({ x: 0, y }));
  const walk = (overrides) => scan.at(0, { positions, dispatchScroll: true, reversionAbortAnchorY: 0, ...overrides });

  const late = await walk({ deadlineMs: 1 });
  assert.deepEqual([late._phase.deadlineReached, late.perPositionResults], [true, []]);
  assert.equal(byText((await walk()).e, "End").discoveryScrollY, 2310);

  await page.evaluate(() => (scrollTo(0, 0), (window.scrollTo = () => {})));
  const { _phase, perPositionResults } = await walk();
  assert.deepEqual([_phase.programmaticScrollAborted, _phase.programmaticScrollSkippedPositionCount], [true, 1]);
  assert.deepEqual([perPositionResults[1].scrollOk, perPositionResults[1].attempts], [false, 5]);
});

test("a later scan of the document runs the collectors that the first kept, and reports as the first did", async (t) => {
  const page = await browser.open(
    t,
    `<ul>${repeat(20, (i) => `<li><a href="/item/${i}">Item ${i}</a> <button>Add</button></li>`)}</ul>${panel(rows(20))}`,
  );
  // Sample points fall at random on each box, and so do the order of finding and the hit points; the rest is the page's.
  const reported = ({ elements, snapshot }) => ({
    records: elements
      .map(({ hitX, hitY, hitOffsetX, hitOffsetY, ...record }) => record)
      .sort((a, b) => (a.path < b.path ? -1 : 1)),
    keys: Object.keys(snapshot.nodes).sort(),
    byPath: snapshot.pathToKey,
    bySelector: snapshot.selToKey,
  });
  const keptCode = () =>
    page.evaluate((key) => {
      const state = window[key];
      state.keptBefore ??= { ...state.__v2KeptCode__ };
      return Object.keys(state.__v2KeptCode__).filter((name) => state.__v2KeptCode__[name] === state.keptBefore[name]);
    }, CONTAINER_KEY);

  const first = await scanViewport(page);
  assert.deepEqual(await keptCode(), ["collectPositions", "LiveCollector"]);
  const second = await scanViewport(page);
  assert.deepEqual(await keptCode(), ["collectPositions", "LiveCollector"]);
  assert.ok(first.elements.some(({ discoveryContainerSelector }) => discoveryContainerSelector));
  assert.deepEqual(reported(second), reported(first));
});

test("a position fails without a snapshot collector", async (t) => {
  const page = await browser.open(t, "<p>Text</p>");
  const scan = await beginScan(page);
  await page.evaluate(scripts.codec, { op: "abort" });
  await assert.rejects(scan.at(0), /PERCEPTION_SCAN_COLLECTOR_MISSING/);
});

test("the page keeps the paths seen so far, and asks for all of them when it does not hold what the host counts on", async (t) => {
  const page = await browser.open(
    t,
    repeat(10, (i) => `<div>Row ${i}</div>`),
  );
  const scan = await beginScan(page);
  const seen = (await scan.at(0)).newPaths;
  assert.equal(seen.length, 10);
  const collect = (seenPathsFrom, seenPathsAdded = []) =>
    page.evaluate(scripts.collector, {
      positions: [{ x: 0, y: 0 }],
      useBodyScroll: false,
      maxNodes: 5000,
      gridStep: 10,
      includeCoordinates: false,
      includeOuterHTML: false,
      dispatchScroll: false,
      deadlineMs: null,
      reversionAbortAnchorY: null,
      seenPathsFrom,
      seenPathsAdded,
    });
  // Rows drawn anew are elements that the scan has not met, on paths that it has seen.
  const redraw = () => page.evaluate(() => document.body.replaceChildren(...document.body.cloneNode(true).childNodes));

  await redraw();
  assert.deepEqual((await collect(seen.length)).newPaths, []);
  assert.deepEqual(await collect(seen.length + 1), { seenPathsUnknown: true });
  await redraw();
  const allButFirstRow = seen.filter((path) => path !== "div[1]");
  assert.deepEqual((await collect(0, allButFirstRow)).newPaths, ["div[1]"]);
  await redraw();
  assert.deepEqual((await collect(seen.length)).newPaths, []);

  await page.evaluate(scripts.teardown);
  await assert.rejects(collect(0), /PERCEPTION_SCAN_COLLECTOR_MISSING/);
});

const SLOTTED_GRID = readFileSync(new URL("../../harness/sites/pages/slotted-grid.js", import.meta.url), "utf8");

test("a cell that its grid hands other content through its slot is described with what it shows where it was found", async (t) => {
  const page = await browser.open(
    t,
    `<slotted-grid id="grid" columns="Name,Email"></slotted-grid><script>${SLOTTED_GRID}</script>
     <script>grid.setRows(Array.from({ length: 200 }, (_, i) => ["Person " + i, "person" + i + "@example.com"]))</script>`,
  );
  const { elements } = await scanViewport(page);
  // The cells' own text is in the light DOM: only what their slots show tells one row's cell from another's.
  const cells = elements.filter(
    ({ tag, discoveryContainerScrollTop }) => tag === "td" && discoveryContainerScrollTop > 0,
  );
  assert.ok(cells.length > 0, "cells were found while the grid was scrolled");
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);

  // As an action does: the scroller back where the cell was found, then the cell by its selector.
  const shown = await page.evaluate((records) => {
    const root = document.querySelector("#grid").shadowRoot;
    const scroller = root.querySelector(".scroller");
    return records.map(({ selector, discoveryContainerScrollTop }) => {
      scroller.scrollTop = discoveryContainerScrollTop;
      scroller.dispatchEvent(new Event("scroll"));
      const slot = root.querySelector(selector)?.querySelector("slot");
      const text = slot
        ?.assignedNodes()
        .map((node) => node.textContent)
        .join("");
      scroller.scrollTop = 0;
      scroller.dispatchEvent(new Event("scroll"));
      return text;
    });
  }, cells);
  assert.deepEqual(
    shown,
    cells.map(({ text }) => text),
  );
});

test("a component's scroller is swept over the rows that its slots show, not over the rest of the page", async (t) => {
  // Invisible to the pointer, over the grid but outside it: the sweep hands their points to hit testing only when it
  // looks beyond the scroller.
  const PILE = 40;
  const pile = `<div style="position: absolute; top: 0; width: 500px; display: flex; flex-wrap: wrap; pointer-events: none">
    ${repeat(PILE, () => `<div style="width: 50px; height: 50px"></div>`)}</div>`;
  const gridPage = (mode, extra) => `<body style="margin: 0">
    <slotted-grid id="grid" columns="Name" mode="${mode}"></slotted-grid><p id="position">top</p>
    <script>${SLOTTED_GRID}</script>
    <script>grid.setRows(Array.from({ length: 200 }, (_, index) => ["Person " + index]));</script>${extra}`;
  const scanOf = async (html) => {
    const page = await browser.open(t, html);
    const scan = await beginScan(page);
    const { e: elements, _phase: phase } = await scan.at(0);
    const names = elements.filter(({ tag, text }) => tag === "span" && /^Person /.test(text)).length;
    return { names, points: phase.anchorInputCount };
  };

  for (const mode of ["open", "closed"]) {
    const alone = await scanOf(gridPage(mode, ""));
    const piled = await scanOf(gridPage(mode, pile));
    // Every row; the pile and its box only in the viewport's pass.
    assert.deepEqual([alone.names, piled.names, piled.points - alone.points], [200, 200, 5 * (PILE + 1)], mode);
  }

  // A change that the scroll makes outside the component has the sweep look at the whole page again.
  const telling = `${pile}<script>
    grid.shadowRoot.querySelector(".scroller").addEventListener("scroll", ({ target }) => {
      document.getElementById("position").textContent = String(target.scrollTop);
    });
  </script>`;
  const alone = await scanOf(gridPage("open", ""));
  const told = await scanOf(gridPage("open", telling));
  assert.ok(told.points - alone.points > 5 * PILE * 2, String(told.points - alone.points));
});

test("rows that a component builds anew in its light DOM for the slot of its scroller are perceived where they show", async (t) => {
  const page = await browser.open(
    t,
    `<light-rows></light-rows><script>
      customElements.define("light-rows", class extends HTMLElement {
        connectedCallback() {
          const root = this.attachShadow({ mode: "open" });
          root.innerHTML = '<div id="scroller" style="height: 200px; overflow-y: auto">' +
            '<div style="position: relative; height: 2500px"><slot></slot></div></div>';
          const scroller = root.querySelector("#scroller");
          const row = (index) => {
            const element = document.createElement("div");
            element.className = "row";
            element.textContent = "Row " + index;
            element.style.cssText = "position: absolute; top: " + index * 25 + "px; height: 25px";
            return element;
          };
          const render = () => {
            const first = Math.floor(scroller.scrollTop / 25);
            this.replaceChildren(...Array.from({ length: 9 }, (_, at) => row(first + at)));
          };
          scroller.addEventListener("scroll", render);
          render();
        }
      });
    </script>`,
  );
  const { elements } = await scanViewport(page);
  const rows = elements.filter(({ attrs }) => attrs?.class === "row");
  assert.ok(rows.some(({ discoveryContainerScrollTop }) => discoveryContainerScrollTop > 0));
  // Each built anew in the place of the one found there, and none left as it was found.
  assert.ok(rows.every(({ path }) => path.startsWith("html[1]>html[1]>body[1]>")));
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

/**
 * A panel of rows, each `<div class="row">` of `rows`, in a block of its own, whose first scroll runs `onScroll` with
 * `block` at hand: the scan's sweep of the panel changes what the rows hold or where they stand.
 */
const sweptRows = (rows, onScroll) => `<style>.row { height: 30px; margin: 0 } .row > * { margin: 0 4px }</style>
  <div id="panel" style="height: 240px; width: 300px; overflow: auto">
    <div id="block">${rows.map((row) => `<div class="row">${row}</div>`).join("")}</div>
    <div style="height: 600px"></div>
  </div>
  <script>panel.addEventListener("scroll", () => { const rows = block.children; ${onScroll} }, { once: true })</script>`;
const labelled = (count, extra = () => "") =>
  Array.from({ length: count }, (_, index) => `<span>Item ${index}</span><button>Open</button>${extra(index)}`);
const isDetached = ({ path }) => !path.startsWith("html[");
const twin = "<span>Item 2</span><button>Open</button><i>Note</i>";

// The list drops a row found at rest and builds it anew further down, where the row now under its path holds no note:
// the note is perceived by its live element alone.
test("a row that its list builds anew in another place once swept is perceived by its live element alone", async (t) => {
  const page = await browser.open(
    t,
    sweptRows(
      labelled(7, (index) => (index === 2 ? "<p>A note about item 2.</p>" : "")),
      "const copy = rows[2].cloneNode(true); rows[2].remove(); rows[4].after(copy);",
    ),
  );
  const { elements } = await scanViewport(page);
  assert.deepEqual(elements.filter(isDetached), []);
  assert.deepEqual(
    elements.filter(({ text }) => text === "A note about item 2.").map(({ path }) => path),
    ["html[1]>html[1]>body[1]>div[1]>div[1]>div[6]>p[1]"],
  );
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// The same, of rows in a component's light DOM that its slot shows in the scroller of its shadow root.
test("a row that a component's slotted list builds anew in another place once swept is perceived by its live element alone", async (t) => {
  const rows = labelled(12, (index) => (index === 2 ? "<p>A note about item 2.</p>" : ""));
  const page = await browser.open(
    t,
    `<style>.row { height: 30px; margin: 0 } .row > * { margin: 0 4px }</style>
    <x-list id="host">${rows.map((row) => `<div class="row">${row}</div>`).join("")}</x-list>
    <script>customElements.define("x-list", class extends HTMLElement {
      connectedCallback() {
        const root = this.attachShadow({ mode: "open" });
        root.innerHTML = '<div id="panel" style="display: block; height: 240px; width: 300px; overflow: auto">' +
          '<div><slot></slot></div><div style="height: 600px"></div></div>';
        root.querySelector("#panel").addEventListener("scroll", () => {
          const rows = host.children;
          const copy = rows[2].cloneNode(true);
          rows[2].remove();
          rows[4].after(copy);
        }, { once: true });
      }
    });</script>`,
  );
  const { elements } = await scanViewport(page);
  assert.deepEqual(elements.filter(isDetached), []);
  assert.deepEqual(await checkPerceivedRecords(page, elements), []);
});

// A list of rows whose found node the page drops while it is swept, each beside a live element that reads as that node
// in some way but is another item's: the record of the dropped node is kept as it was found, as an item that the list
// no longer shows, and not taken for that element.
for (const [name, rows, onScroll, kept] of [
  [
    "a control dropped alone, its row kept, beside an alike control in another row",
    [...labelled(3), "<span>Item 3</span><button>Settings</button>", ...labelled(3)],
    "rows[3].lastChild.remove(); rows[5].append(Object.assign(document.createElement('button'), { textContent: 'Settings' }));",
    "Settings",
  ],
  [
    "a row holding a link alone, beside a menu that holds the same link",
    [...labelled(2), '<a href="#">Settings</a>', ...labelled(3)],
    "const menu = document.createElement('nav'); menu.innerHTML = '<a href=\"#\">Settings</a>'; rows[2].remove(); block.append(menu);",
    "Settings",
  ],
  [
    "one of two rows that read alike, the other on show",
    [...labelled(2), "<em>Draft</em><button>Open</button>", "<em>Draft</em><button>Open</button>", ...labelled(2)],
    "rows[3].remove();",
    "Draft",
  ],
  [
    "a row that the list gave to another item before it dropped it, that item's row now on show",
    [...labelled(1), "<span>Item 1</span><b><button>Open</button></b>", ...labelled(4).slice(2)],
    "const row = rows[1]; row.firstChild.textContent = 'Item 9'; const copy = row.cloneNode(true); row.remove(); rows[2].after(copy);",
    "Open",
  ],
  [
    "a row that the list keeps and gives to another item, building the part that holds the node anew",
    [...labelled(2), "<span>Item 2</span><b><i>Flagged</i></b>", ...labelled(5).slice(3)],
    "const row = rows[2]; row.firstChild.textContent = 'Item 9'; row.lastChild.replaceChildren(Object.assign(document.createElement('i'), { textContent: 'Flagged' })); rows[4].after(row);",
    "Flagged",
  ],
  [
    "a row beside its twin, which stood out of view at rest",
    [...labelled(2), twin, ...labelled(8).slice(3), twin, ...labelled(12).slice(9)],
    "rows[2].remove();",
    "Note",
  ],
  [
    "a row beside its twin, which stood out of view at rest and which the list moves into view",
    [...labelled(2), twin, ...labelled(8).slice(3), twin, ...labelled(12).slice(9)],
    "rows[2].remove(); block.insertBefore(rows[7], rows[4]);",
    "Note",
  ],
]) {
  test(`a node dropped while swept is kept as found: ${name}`, async (t) => {
    const page = await browser.open(t, sweptRows(rows, onScroll));
    const { elements } = await scanViewport(page);
    assert.ok(
      elements.some((record) => isDetached(record) && record.text === kept),
      JSON.stringify(elements.filter(isDetached).map(({ text, path }) => [text, path])),
    );
  });
}

// The list drops a block of rows that holds the dropped row's twin, out of view at rest, and later puts the twin back
// in view: an element that the page had at rest, wherever it puts it, is not the dropped row built anew.
test("a node dropped while swept is kept as found beside its twin, put back from a block that the list dropped", async (t) => {
  const items = labelled(15);
  const rows = (from, to, at) =>
    items
      .slice(from, to)
      .map((row, index) => `<div class="row">${from + index === at ? twin : row}</div>`)
      .join("");
  const page = await browser.open(
    t,
    `<style>.row { height: 30px; margin: 0 } .row > * { margin: 0 4px }</style>
    <div id="panel" style="height: 240px; width: 300px; overflow: auto">
      <div id="block"><div id="first">${rows(0, 5, 2)}</div><div id="second">${rows(5, 15, 13)}</div></div>
      <div style="height: 600px"></div>
    </div>
    <script>panel.addEventListener("scroll", () => {
      const copy = second.children[8];
      first.children[2].remove();
      second.remove();
      setTimeout(() => first.append(copy), 0);
    }, { once: true })</script>`,
  );
  const { elements } = await scanViewport(page);
  assert.ok(elements.some((record) => isDetached(record) && record.text === "Note"));
});

// The list drops a row found at rest and puts another item's row in its place, under the same path: neither what stands
// at the dropped nodes' points nor what their paths find now shows what they showed, the alike "Open" included, which
// only its row tells apart. They are kept as found, and the other item is perceived by its own live records.
test("a row that its list gives to another item under the same path is kept as found, not taken for that item", async (t) => {
  const page = await browser.open(
    t,
    sweptRows(
      labelled(8),
      "const other = rows[2].cloneNode(true); other.firstChild.textContent = 'Item 9'; rows[2].replaceWith(other);",
    ),
  );
  const { elements } = await scanViewport(page);
  const isRow = (record) => record.attrs?.id !== "panel";
  const about = elements.filter((record) => isDetached(record) || (isRow(record) && /Item [29]/.test(record.text)));
  assert.deepEqual(
    about.map((record) => [record.tag, record.text, isDetached(record)]),
    [
      ["div", "Item 2Open", true],
      ["span", "Item 2", true],
      ["button", "Open", true],
      ["div", "Item 9Open", false],
      ["span", "Item 9", false],
    ],
  );
});

// A list that places its rows by estimated heights drops the rows found at rest and in its sweep and, at rest again,
// shows other items in their places: each dropped "Open" keeps what its row read where it was found, which tells it
// from the "Open" of the row now under its path, and from all of those on show. A list that measures a while after the
// scan has put it back deals its rows anew while the scan waits there, and the row then cut by its top edge, whose
// centre lies above what the list shows, is described from the part of it on show.
for (const idleMs of [40, 150]) {
  test(`a control that reads as others do keeps its row's text as found once its list has dropped it (measured after ${idleMs} ms)`, async (t) => {
    const page = await browser.open(
      t,
      `<style>
        .row { display: flex; flex-wrap: wrap; align-items: center; gap: 8px; border-bottom: 1px solid #ddd }
        .row p { flex-basis: 100%; margin: 0 }
      </style>
      <div><h2>Pick an item</h2><div id="list"></div></div>
      <script>${ESTIMATED_ROWS}; mountEstimatedRowsList(list, { start: 501, idleMs: ${idleMs} })</script>`,
    );
    const { elements } = await scanViewport(page);
    const dropped = elements.filter((record) => isDetached(record) && record.tag === "button");
    assert.ok(dropped.length > 0);
    assert.deepEqual(
      dropped.filter(({ rowText }) => !/^Item \d+/.test(rowText ?? "")).map(({ path }) => path),
      [],
    );
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// A board that measures its cards once rendered and places each in the shortest of three lanes grows as it is swept:
// cards found near its end before their neighbours were measured stand far below once they are, and their nodes are
// gone. Where another card had taken the path of such a card, only what lies further down in it is found under paths
// of its own: a body whose words repeat from card to card, a "Like". Kept alone as found, such a record would read as
// one of those on show, which nothing of its card tells it from; a dropped card's own title stays perceived as found.
// The records are checked as the runtime sends them, without the row texts that it keeps to itself.
test("a node that a measured board has dropped is kept as found only where it does not read as one on show", async (t) => {
  const page = await browser.open(
    t,
    `<div id="board"></div><script>${MEASURED_CARDS}; mountMeasuredCards(board)</script>`,
  );
  const { elements } = await scanViewport(page);
  const sent = elements.map(({ rowText, rowOrder, ...record }) => record);

  assert.ok(sent.some((record) => isDetached(record) && record.tag === "h3"));
  assert.deepEqual(await checkPerceivedRecords(page, sent), []);
});
