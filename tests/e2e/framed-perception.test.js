// Where the decision service is told that the elements of a page's frames stand: in the page's viewport, whatever the
// frame's origin, its border and how far the scan scrolled its document.

import assert from "node:assert/strict";
import { test } from "node:test";
import { checkPerceivedRecords, click, done, findElement, startRig } from "../../harness/testing/index.js";

const LIST = "/framed-list.html";
const ROWS = "/framed-rows.html";
const SCROLLING = "html[1]>html[1]>body[1]>div[1]>iframe[2]";
const TALL = "html[1]>html[1]>body[1]>iframe[1]";
const IN_PANEL = "html[1]>html[1]>body[1]>div[1]>iframe[1]";
const IN_ROWS = "html[1]>html[1]>body[1]>div[1]>iframe[3]";
const SAME_ORIGIN = "html[1]>html[1]>body[1]>div[1]>iframe[1]";
const RESTING = "html[1]>html[1]>body[1]>div[1]>iframe[2]";
const CROSS_ORIGIN = "html[1]>html[1]>body[1]>div[1]>iframe[3]";

/** An iframe away from the page's corner, whose content starts inside its border and padding. */
const frameOf = (url, { width, height, border }) =>
  `<iframe src="${url}" width="${width}" height="${height}" style="border: ${border}px solid #999; padding: 3px"></iframe>`;

/** The records of the first perception of the page, which the run is told is done at once. */
async function perceive(session, service) {
  assert.equal((await session.run([done()])).ok, true);
  const [first] = service.received("decide");
  return { first, elements: first.perception.elements };
}

/** The title of the frame whose address ends in `url`, once one decision has made the presses. */
async function titleAfter(session, url, presses) {
  const frame = session.page.frames().find((candidate) => candidate.url().endsWith(url));
  assert.equal((await session.run([presses, done()])).ok, true);
  return frame.title();
}

test("the records of framed elements, same-origin or cross-origin and scrolled, hold true in the page", async (t) => {
  const { site, open, service } = await startRig(t);
  const list = { width: 260, height: 195, border: 5 };
  const session = await open(
    `<h1 style="margin: 20px 0 90px">Frames</h1>
     <div style="display: flex; gap: 24px; padding-left: 250px">
       ${frameOf("/framed-article.html", { width: 380, height: 240, border: 6 })}
       ${frameOf(site.crossOriginUrl(LIST), list)}
     </div>
     <div style="height: 200px"></div>
     ${frameOf(site.crossSiteUrl(LIST), { ...list, height: 600 })}`,
  );
  await session.page.evaluate(() => scrollTo(0, 40));

  const { first, elements } = await perceive(session, service);
  assert.ok(findElement(first, { tag: "h3", text: "Framed article" }));
  assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);
  // The list in the small frame was found with the frame's document scrolled, as its panel's last note was with the
  // panel scrolled, and the foot of the tall frame with the window scrolled further than where the page's scan came
  // across the frame.
  const item = (frame, text) => (element) => element.path.startsWith(`${frame}>>F>>`) && element.text === text;
  assert.ok(elements.find(item(SCROLLING, "Framed 12")).discoveryFrames[0].discoveryScrollY > 0);
  assert.equal(elements.find(item(SCROLLING, "Note 6")).discoveryFrames[0].discoveryContainerSelector, "#notes");
  assert.ok(elements.find(item(TALL, "Framed 12")).discoveryScrollY > 40);

  // A press at the perceived point of an item reaches that item.
  const presses = [click(item(TALL, "Framed 11")), click(item(SCROLLING, "Framed 9"))];
  assert.equal((await session.run([presses, done()])).ok, true);
  const titles = await Promise.all(session.page.frames().map((frame) => frame.title()));
  assert.deepEqual(titles.filter((title) => title.startsWith("Pressed")).sort(), ["Pressed 11", "Pressed 9"]);
});

test("the records of frames in a panel that the scan scrolled hold the panel's offsets, and a press there reaches them", async (t) => {
  const { site, open, service } = await startRig(t);
  // The panel shows a part of each frame at a time; the list's frame is taller than the panel.
  const session = await open(
    `<h1>Framed panel</h1>
     <div id="panel" style="height: 320px; width: 720px; overflow: auto; border: 1px solid #999; margin-left: 40px">
       <div style="height: 500px">Above the frames</div>
       ${frameOf(site.crossSiteUrl(LIST), { width: 260, height: 540, border: 4 })}
       ${frameOf("/framed-article.html", { width: 380, height: 240, border: 6 })}
       ${frameOf(site.crossOriginUrl(ROWS), { width: 260, height: 380, border: 4 })}
       <div style="height: 300px"></div>
     </div>
     <div style="height: 1500px"></div>`,
  );

  const { first, elements } = await perceive(session, service);
  assert.ok(findElement(first, { tag: "h3", text: "Framed article" }));
  const item = (text) => (element) => element.path.startsWith(`${IN_PANEL}>>F>>`) && element.text === text;
  // The list's foot lies well below what the panel showed of its frame where the scan came across the frame.
  const foot = elements.find(item("Framed 12"));
  assert.equal(foot.discoveryContainerSelector, "#panel");
  assert.ok(foot.discoveryContainerScrollTop > elements.find(item("Framed 1")).discoveryContainerScrollTop);
  assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);

  // The list's frame names the last of its buttons pressed.
  assert.equal(await titleAfter(session, LIST, [click(item("Framed 12"))]), "Pressed 12");
  // Where controls read alike, the press is held to the row that they were perceived in, inside their frame.
  const edit = (row) => (element) =>
    element.path.startsWith(`${IN_ROWS}>>F>>`) && element.path.endsWith(`>div[${row}]>button[1]`);
  const add = (element) => element.path.startsWith(`${IN_ROWS}>>F>>`) && element.text === "Add a row on top";
  assert.equal(await titleAfter(session, ROWS, [click(add), click(edit(9))]), "Edited 9");
});

test("a panel that scrolls inside a same-origin frame is put back before a press on a row found in it", async (t) => {
  const { open, service } = await startRig(t);
  const session = await open(
    `<h1>Framed rows</h1>
     <div style="padding-left: 120px">${frameOf("/framed-panel-rows.html", { width: 300, height: 260, border: 5 })}</div>`,
  );

  const { elements } = await perceive(session, service);
  const edit = (row) => (element) =>
    element.path.startsWith(`${SAME_ORIGIN}>>F>>`) && element.path.endsWith(`>div[${row}]>button[1]`);
  const add = (element) => element.path.startsWith(`${SAME_ORIGIN}>>F>>`) && element.text === "Add a row on top";
  // The last rows show only with the panel scrolled, and their records say so.
  assert.ok(elements.find(edit(9)).discoveryContainerScrollTop > 0);
  assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);

  assert.equal(await titleAfter(session, "/framed-panel-rows.html", [click(add), click(edit(9))]), "Edited 9");
});

/** A page whose outer panel shows only the top of an inner one, and that one only the top of `frame`. */
const nestedPanels = (heading, frameName, frame) =>
  `<h1>${heading}</h1>
   <div id="outer" style="height: 340px; width: 720px; overflow: auto; border: 1px solid #999; margin-left: 40px">
     <div style="height: 200px">Above the inner panel</div>
     <div id="inner" style="height: 400px; width: 600px; overflow: auto; border: 1px solid #999">
       <div style="height: 120px">Above ${frameName}</div>
       ${frame}
       <div style="height: 200px"></div>
     </div>
     <div style="height: 300px"></div>
   </div>
   <div style="height: 1500px"></div>`;

test("the records of a frame in a panel within a panel hold true, and a press at the foot of its list reaches it", async (t) => {
  const { site, open, service } = await startRig(t);
  // The outer panel shows only the top of the inner one, and the inner one only the top of the frame.
  const session = await open(
    nestedPanels(
      "Nested panels",
      "the frame",
      frameOf(site.crossSiteUrl(LIST), { width: 260, height: 540, border: 4 }),
    ),
  );

  const { elements } = await perceive(session, service);
  const item = (text) => (element) => element.path.includes(">>F>>") && element.text === text;
  assert.ok(elements.find(item("Framed 12")));
  assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);

  assert.equal(await titleAfter(session, LIST, [click(item("Framed 12"))]), "Pressed 12");
});

test("the records of a tall frame within a frame in a panel within a panel hold true", async (t) => {
  const { site, open, service } = await startRig(t);
  // The outer frame, of another origin than the page, holds a tall frame of another site; the panels show only the
  // top of the inner frame at rest, so what it holds low down is placed with both panels scrolled.
  const outerFrame = site.page(
    `<h2 style="margin: 0 0 12px">Outer frame</h2>${frameOf(site.crossSiteUrl(LIST), { width: 260, height: 600, border: 4 })}`,
  );
  const session = await open(
    nestedPanels(
      "Nested frames in nested panels",
      "the outer frame",
      frameOf(site.crossOriginUrl(outerFrame), { width: 320, height: 680, border: 4 }),
    ),
  );

  const { elements } = await perceive(session, service);
  const item = (text) => (element) => element.path.split(">>F>>").length === 3 && element.text === text;
  const foot = elements.find(item("Framed 12"));
  assert.ok(foot, "the inner frame's last item is perceived");
  assert.equal(foot.discoveryContainerSelector, "#inner");
  assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);
});

test("a same-origin frame whose document is taller than the frame is scanned scrolled, as one of another origin is", async (t) => {
  const { site, open, service } = await startRig(t);
  // Each frame shows the top of its list, and the second one rests scrolled down to its middle.
  const frame = { width: 260, height: 195, border: 5 };
  const session = await open(
    `<h1 style="margin: 20px 0 60px">Tall frames</h1>
     <div style="display: flex; gap: 24px; padding-left: 180px">
       ${frameOf(`${LIST}?tall`, frame)}
       ${frameOf(`${LIST}?resting`, frame)}
       ${frameOf(site.crossOriginUrl(LIST), frame)}
     </div>
     <div style="height: 1500px"></div>`,
  );
  const resting = await (await session.page.$('iframe[src$="?resting"]')).contentFrame();
  await resting.waitForFunction(() => document.readyState === "complete" && document.title === "Framed list");
  await resting.evaluate(() => scrollTo(0, 200));

  const { elements } = await perceive(session, service);
  const item = (owner, text) => (element) => element.path.startsWith(`${owner}>>F>>`) && element.text === text;
  const scrollsOf = (owner, text) => elements.find(item(owner, text))?.discoveryFrames;
  // Found past the frame's fold, or above where it rests, with the frame's own document scrolled there, and recorded
  // alike whatever the frame's origin; found where the frame rests, with no scroll of it.
  for (const owner of [SAME_ORIGIN, CROSS_ORIGIN]) {
    const [scrolled] = scrollsOf(owner, "Framed 12") ?? [];
    assert.equal(scrolled?.framePath, owner, `"Framed 12" in ${owner} is perceived with its frame's scroll`);
    assert.ok(scrolled.discoveryScrollY > 0);
  }
  assert.equal(scrollsOf(SAME_ORIGIN, "Framed 1"), undefined);
  assert.equal(scrollsOf(RESTING, "Framed 1")?.[0].discoveryScrollY, 0);
  assert.equal(scrollsOf(RESTING, "Framed 6"), undefined);
  assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);
  // The scan leaves each frame where it stood.
  const scrolls = await Promise.all(session.page.frames().map((each) => each.evaluate(() => scrollY)));
  assert.deepEqual(
    scrolls.sort((first, second) => first - second),
    [0, 0, 0, 200],
  );

  // Found below the fold, with the frame back at its top: a press there reaches it.
  assert.equal(await titleAfter(session, `${LIST}?tall`, [click(item(SAME_ORIGIN, "Framed 12"))]), "Pressed 12");
});

// Every frame, whatever its origin, is placed by how its owner shows it on the page: here through a container that is
// scaled and turned, so that no offset alone puts the frame's elements where they stand.
const SHRUNK_AND_TURNED = "scale(0.8) rotate(8deg)";
const turnedFrame = (url, transform) =>
  `<h1>Turned frame</h1>
   <div style="transform: ${transform}; margin: 60px 0 0 160px; width: 420px">
     ${frameOf(url, { width: 300, height: 260, border: 5 })}
   </div>`;
const framedItem = (text) => (element) => element.path.includes(">>F>>") && element.text === text;

async function perceiveTurnedFrame(t, url, transform = SHRUNK_AND_TURNED) {
  const { site, open, service } = await startRig(t);
  const session = await open(turnedFrame(url(site), transform));
  assert.equal((await session.run([done()])).ok, true);
  const { elements } = service.received("decide")[0].perception;
  assert.ok(elements.find(framedItem("Framed 3")));
  assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);
  return session;
}

async function pressInTurnedFrame(session) {
  const listFrame = session.page.frames().find((frame) => frame.url().endsWith(LIST));
  assert.equal((await session.run([[click(framedItem("Framed 3"))], done()])).ok, true);
  assert.equal(await listFrame.title(), "Pressed 3");
}

for (const [name, url] of [
  ["same-origin", () => LIST],
  ["cross-origin", (site) => site.crossOriginUrl(LIST)],
]) {
  test(`the records of a ${name} frame in a scaled and turned container hold true, and a press reaches its list`, async (t) => {
    await pressInTurnedFrame(await perceiveTurnedFrame(t, url));
  });
}

test("the records of a frame of another site in a scaled and turned container hold true", async (t) => {
  await perceiveTurnedFrame(t, (site) => site.crossSiteUrl(LIST));
});

test("a press on an element of a frame of another site in a scaled and turned container reaches it", async (t) => {
  await pressInTurnedFrame(await perceiveTurnedFrame(t, (site) => site.crossSiteUrl(LIST)));
});

// Before the press, what stands at the aim point is asked of the frame's own document, at the point where the frame
// shows it: a frame that is enlarged shows each of its buttons over the place of the next one down, which a shift by
// the frame's corner would find there instead.
for (const [name, url] of [
  ["a same-origin frame", () => LIST],
  ["a frame of another site", (site) => site.crossSiteUrl(LIST)],
]) {
  test(`a press on an element of ${name} in an enlarged and turned container reaches it`, async (t) => {
    await pressInTurnedFrame(await perceiveTurnedFrame(t, url, "scale(1.5) rotate(8deg)"));
  });
}

// What holds a frame is what the browser lays it out by: a slot of a shadow root that wraps it in a scaled and turned
// box, which is none of the frame's parents in its document, or a perspective in which the frame is turned in depth.
const slottedFrame = (url) =>
  `<h1>Slotted frame</h1>
   <turned-card>${frameOf(url, { width: 300, height: 260, border: 5 })}</turned-card>
   <script>
     customElements.define("turned-card", class extends HTMLElement {
       constructor() {
         super();
         this.attachShadow({ mode: "open" }).innerHTML =
           '<div style="transform: scale(0.8) rotate(8deg); margin: 60px 0 0 160px; width: 420px"><slot></slot></div>';
       }
     });
   </script>`;
const frameInPerspective = (url) =>
  `<h1>Frame in perspective</h1>
   <div style="perspective: 700px; margin: 40px 0 0 140px; width: 480px">
     <div style="transform: rotateY(24deg) rotateX(8deg)">${frameOf(url, { width: 300, height: 260, border: 5 })}</div>
   </div>`;

// A CSS zoom around a frame enlarges its document as it does the frame's box, and is no transform.
const zoomedFrame = (url) =>
  `<h1>Zoomed frame</h1>
   <div style="zoom: 1.5; margin-left: 40px">${frameOf(url, { width: 300, height: 260, border: 5 })}</div>`;

for (const [name, url] of [
  ["a same-origin frame", () => LIST],
  ["a frame of another site", (site) => site.crossSiteUrl(LIST)],
]) {
  test(`the records of ${name} in a zoomed box hold true`, async (t) => {
    const { site, open, service } = await startRig(t);
    const session = await open(zoomedFrame(url(site)));
    const { elements } = await perceive(session, service);
    assert.ok(elements.find(framedItem("Framed 3")));
    assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);
  });

  test(`a press on an element of ${name} in a zoomed box reaches it`, async (t) => {
    const { site, open, service } = await startRig(t);
    const session = await open(zoomedFrame(url(site)));
    await perceive(session, service);
    await pressInTurnedFrame(session);
  });
}

for (const [name, page, url] of [
  ["a same-origin frame slotted into a scaled and turned box", slottedFrame, () => LIST],
  ["a cross-origin frame slotted into a scaled and turned box", slottedFrame, (site) => site.crossOriginUrl(LIST)],
  ["a same-origin frame turned in perspective", frameInPerspective, () => LIST],
  ["a cross-origin frame turned in perspective", frameInPerspective, (site) => site.crossOriginUrl(LIST)],
]) {
  test(`the records of ${name} hold true, and a press reaches its list`, async (t) => {
    const { site, open, service } = await startRig(t);
    const session = await open(page(url(site)));
    const { elements } = await perceive(session, service);
    assert.ok(elements.find(framedItem("Framed 3")));
    assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);
    await pressInTurnedFrame(session);
  });
}
