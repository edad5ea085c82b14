import assert from "node:assert/strict";
import { test } from "node:test";
import { at, attachClosedRoot, containerSymbol, executorScript, runOn, useBarePages } from "./support.js";

const open = useBarePages();

test("a slider is grabbed at its thumb and a track at its first small part", async (t) => {
  const page = await open(
    t,
    `<input id="plain" type="range" value="75"><input id="negative" type="range" min="-10" max="0" value="-5">
     <input id="stuck" type="range" min="3" max="3">
     <div id="track" ${at(0, 100, 400, 20)}><i ${at(0, 0, 400, 20)}></i><b ${at(94, 4, 12, 12)}></b></div>`,
  );
  for (const [selector, x] of Object.entries({ "#plain": 0.25, "#negative": 0, "#stuck": 0, "#track": -0.25, b: 0 })) {
    assert.deepEqual(await runOn(page, selector, "drag/grab_point"), { x, y: 0 }, selector);
  }
  assert.deepEqual(await runOn(page, "#plain", "drag/range_info"), { min: 0, max: 100, step: 1 });
  assert.deepEqual(await runOn(page, "#negative", "drag/range_info"), { min: -10, max: 0, step: 1 });
  assert.equal(await runOn(page, "#track", "drag/range_info"), null);
  assert.equal((await runOn(page, "#negative", "drag/drag_state")).rangeValue, -5);
});

test("the drag starts at the first point that hits the source", async (t) => {
  const page = await open(t, `<p ${at(0, 0, 100, 100, "margin:0")}></p><div ${at(40, 40, 20, 20)}></div>`);
  const [covered, outside, free] = [50, 500, 5].map((x) => ({ x, y: 50 }));
  assert.deepEqual(await runOn(page, "p", "drag/drag_start", { start: covered, alternatives: [outside, free] }), free);
  assert.deepEqual(await runOn(page, "p", "drag/drag_start", { start: covered, alternatives: [outside] }), covered);
});

test("a drop plays five events that share their data, or none", async (t) => {
  const page = await open(
    t,
    `<div draggable="true"><p id="a" draggable="false" ${at(0, 0, 50, 50)}></p></div><p id="b" ${at(100, 0, 50, 50)}></p>
     <script>
       window.seen = [];
       addEventListener("dragstart", (event) => event.dataTransfer.setData("text", "card"));
       for (const type of ["dragstart", "dragenter", "dragover", "drop", "dragend"])
         addEventListener(type, (e) => seen.push([type, e.target.id, e.clientX, e.dataTransfer.getData("text")].join()));
     </script>`,
  );
  assert.deepEqual(
    [await runOn(page, "#a", "drag/is_draggable"), await runOn(page, "#b", "drag/is_draggable")],
    [true, false],
  );
  const dropAt = (x) =>
    page.evaluate(executorScript("drag/drop_at_point"), { start: { x: 10, y: 30 }, end: { x, y: 30 } });
  assert.deepEqual([await dropAt(9000), await dropAt(110)], [false, true]);
  assert.deepEqual(await page.evaluate("seen"), [
    "dragstart,a,10,card",
    "dragenter,b,110,card",
    "dragover,b,110,card",
    "drop,b,110,card",
    "dragend,a,110,card",
  ]);
});

test("nearby text is plain, visible, distinct and nearest first", async (t) => {
  const page = await open(
    t,
    `<div id="slider" ${at(0, 0, 100, 20)}>own</div>
     <i ${at(300, 0, 50, 20)}>at the radius</i><i ${at(301, 0, 50, 20)}>beyond</i>
     <i ${at(200, 0, 50, 20)}>Volume</i><i ${at(150, 0, 50, 20)}> one  two three four </i><i ${at(110, 0, 50, 20)}>Volume</i>
     <button ${at(0, 30, 50, 20)}><b>control</b></button><i ${at(0, 30, 50, 20, "visibility:hidden")}>hidden</i>`,
  );
  const read = (maxSnippets) => runOn(page, "#slider", "drag/nearby_text", { radius: 200, maxSnippets, maxWords: 3 });
  assert.deepEqual(await read(5), ["Volume", "one two three", "at the radius"]);
  assert.deepEqual(await read(1), ["Volume"]);
  // Around an element that the page has hidden or removed, nothing can be told: not that every text went.
  const slider = await page.locator("#slider").elementHandle();
  const limits = { radius: 200, maxSnippets: 5, maxWords: 3 };
  for (const takeAway of [(element) => (element.style.display = "none"), (element) => element.remove()]) {
    await slider.evaluate(takeAway);
    assert.equal(await slider.evaluate(executorScript("drag/nearby_text"), limits), null);
  }
});

test("the rest before a release ends after what the page timed before it, and a source rendered anew or given to another item is stood in for", async (t) => {
  const page = await open(
    t,
    `<ul><li>To do <button>Review</button></li><li>Done <button>Review</button></li><li>Done <button>Review</button></li></ul>`,
  );
  const source = await page.locator("button").first().elementHandle();
  const rest = (input) => source.evaluate(executorScript("element/connected_after_frames"), input);
  const standing = (target) => source.evaluate(executorScript("element/stand_ins"), target);
  const review = { label: "Review", tag: "button", rowText: "To do", isAlike: true };

  await page.evaluate(() => setTimeout(() => (window.reordered = true), 60));
  assert.equal(await rest({ frames: 2, atLeastMs: 100 }), true);
  assert.equal(await page.evaluate("window.reordered"), true);
  assert.equal(await standing(review), null);
  // Given to another item in its place, as a list keyed by index does: the button that now reads as the row perceived
  // stands for it. Rows told apart by their order alone are not read again, as a drag reorders them by design.
  const swap = () =>
    page.evaluate(() => {
      const [first, second] = document.querySelectorAll("li");
      [first.firstChild.data, second.firstChild.data] = [second.firstChild.data, first.firstChild.data];
    });
  await swap();
  assert.equal(await standing(review), 1);
  assert.equal(await standing({ ...review, rowText: "", rowOrder: 0 }), null);
  await swap();

  await page.evaluate(() => (document.querySelector("ul").innerHTML += ""));
  assert.equal(await rest({ frames: 1 }), false);
  assert.deepEqual(
    [
      await standing(review),
      await standing({ ...review, rowText: "Doing" }),
      await standing({ ...review, rowText: "Done" }),
    ],
    [1, 0, 2],
  );
});

test("a drag's press is held to its source and its drop target, and one that reached neither or strayed is kept from the page", async (t) => {
  const page = await open(
    t,
    `<ul ${at(0, 0, 300, 100, "margin:0;padding:0;list-style:none")}>
       <li ${at(0, 0, 300, 40)}><span>Invoice 1</span> <button>Move</button></li>
       <li ${at(0, 50, 300, 40)}><span>Invoice 2</span> <button>Move</button></li>
     </ul>
     <div id="bar" ${at(0, 120, 300, 40)}></div>`,
  );
  await page.evaluate(() => {
    window.heard = [];
    for (const type of ["pointerdown", "mousedown", "pointerup", "mouseup", "click"]) {
      document.addEventListener(type, () => window.heard.push(type), true);
    }
  });
  const heard = () => page.evaluate(() => window.heard.splice(0));
  const held = (row) => ({ label: "Move", tag: "button", rowText: `Invoice ${row}`, isAlike: true, container: null });
  const [source, destination] = await page.$$("button");
  const arm = (more = {}) =>
    source.evaluate(executorScript("click/arm_click_arrival"), {
      identity: held(1),
      destination: { element: destination, identity: held(2) },
      keepsStrayPress: true,
      containerSymbol,
      ...more,
    });
  const judge = () => source.evaluate(executorScript("drag/press_arrival"));
  const end = () => source.evaluate(executorScript("click/end_click_arrival"));
  const centre = async (element) => {
    const { x, y, width, height } = await element.boundingBox();
    return [x + width / 2, y + height / 2];
  };
  const relabel = (row, text) =>
    page.evaluate(([row, text]) => (document.querySelectorAll("li span")[row].textContent = text), [row, text]);

  // A drop target that reads otherwise already: nothing is armed.
  await relabel(1, "Invoice 3");
  assert.deepEqual(await arm(), { found: "Move", row: "Invoice 3", destination: true });
  // Given to another row between the arming and the press: the press and its release are kept from the page.
  await relabel(1, "Invoice 2");
  assert.equal(await arm(), null);
  await relabel(1, "Invoice 3");
  await page.mouse.move(...(await centre(source)));
  await page.mouse.down();
  assert.deepEqual(await judge(), { withheld: { found: "Move", row: "Invoice 3", destination: true } });
  await page.mouse.up();
  await end();
  assert.deepEqual(await heard(), []);
  await relabel(1, "Invoice 2");

  // A press that reached another element is kept from the page too.
  assert.equal(await arm(), null);
  await page.mouse.move(...(await centre(destination)));
  await page.mouse.down();
  assert.deepEqual(await judge(), { missed: 'the press landed on <button "Move">' });
  await page.mouse.up();
  await end();
  assert.deepEqual(await heard(), []);

  // A press on the source while both stand for their targets is heard, and so is all that follows it.
  assert.equal(await arm(), null);
  await page.mouse.move(...(await centre(source)));
  await page.mouse.down();
  assert.equal(await judge(), null);
  await page.mouse.up();
  assert.deepEqual(await heard(), ["pointerdown", "mousedown", "pointerup", "mouseup", "click"]);
  // Nothing is recorded any more.
  assert.deepEqual(await judge(), { missed: "the record of the press was lost" });

  // The window sees a press inside a closed root reach the root's host, whichever control it reached there: the root
  // itself tells, and keeps the press from that control. Only what listens above the root has heard the press itself.
  const toolbar = await attachClosedRoot(
    page,
    "#bar",
    `<button ${at(0, 0, 100, 40)}>Move</button><button ${at(150, 0, 100, 40)}>Discard</button>`,
  );
  const [move, discard] = await Promise.all(
    ["button", "button + button"].map((selector) =>
      toolbar.evaluateHandle((root, s) => root.querySelector(s), selector),
    ),
  );
  await discard.evaluate((button) => button.addEventListener("pointerdown", () => window.heard.push("discarded")));
  assert.equal(
    await move.evaluate(executorScript("click/arm_click_arrival"), { keepsStrayPress: true, containerSymbol }),
    null,
  );
  await page.mouse.move(...(await centre(discard)));
  await page.mouse.down();
  assert.deepEqual(await move.evaluate(executorScript("drag/press_arrival")), {
    missed: 'the press landed on <button "Discard">',
  });
  await page.mouse.up();
  await move.evaluate(executorScript("click/end_click_arrival"));
  assert.deepEqual(await heard(), ["pointerdown"]);
});
