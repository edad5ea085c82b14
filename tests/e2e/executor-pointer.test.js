// Clicks, scrolls and drags, from a decision to real input in Chromium and back to the service as a result.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, drag, openPage, scroll, scrollViewport, startRig } from "../../harness/testing/index.js";
import {
  act,
  afterCapture,
  appendFrame,
  assertOutcomes,
  changeOnAnswer,
  failScriptsAfter,
  isTargetCheck,
  retargeted,
  scriptHolds,
} from "./actions.js";

const at = (x, y, width, height) =>
  `style="position:absolute;box-sizing:border-box;left:${x}px;top:${y}px;width:${width}px;height:${height}px"`;

const RECORD_POINTER = `<script>
  window.events = { mousemove: [], click: [] };
  for (const [type, list] of Object.entries(events)) {
    addEventListener(type, (e) => list.push({ x: e.clientX, y: e.clientY, trusted: e.isTrusted, id: e.target.id }));
  }
</script>`;

const pointerEvents = (frame) => frame.evaluate("events");

function cover(page) {
  const overlay = `<div id="veil" style="position:fixed;inset:0;z-index:9">Wait</div>`;
  return page.evaluate(`document.body.insertAdjacentHTML("beforeend", ${JSON.stringify(overlay)})`);
}

test("a click is a trusted event at the end of a curved approach", async (t) => {
  const corners = [
    [20, 20],
    [1100, 20],
    [20, 400],
    [1100, 400],
  ];
  const buttons = corners.map(([x, y], i) => `<button id="b${i}" ${at(x, y, 100, 40)}>Button ${i}</button>`);
  const rig = await openPage(t, buttons.join("") + RECORD_POINTER);
  const moves = rig.host.intercept.record((request) => request.method === "move" || request.method === "click");

  const outcomes = await act(rig, [
    click("#b0", { offsetX: 10, offsetY: 5 }),
    retargeted(click("#b1"), { verifiedHitOffset: { x: 300, y: 10 } }),
    click("#b2"),
    click("#b3"),
  ]);

  assertOutcomes(outcomes, [
    /^ok: Clicked "Button 0" at \(\d+,\d+\) \+offset\(10,5\)$/,
    /^ok: Clicked "Button 1" at \(\d+,\d+\) \[v2-offset out of bounds — fell back to center\]$/,
    /^ok: Clicked "Button 2"/,
    /^ok: Clicked "Button 3"/,
  ]);
  const { click: clicks, mousemove } = await pointerEvents(rig.page);
  assert.deepEqual(
    clicks.map(({ id }) => id),
    ["b0", "b1", "b2", "b3"],
  );
  assert.deepEqual(clicks[0], { x: 30, y: 25, trusted: true, id: "b0" });
  assert.ok(Math.abs(clicks[1].x - 1150) <= 6 && Math.abs(clicks[1].y - 40) <= 6, "near the centre");
  assert.ok(mousemove.length > 40 && mousemove.every(({ trusted }) => trusted));

  // The bend is random and may be slight, so it is measured on the unrounded points that the SDK was given.
  const firstPress = moves.findIndex(({ method }) => method === "click");
  const approach = moves.slice(Math.max(0, firstPress - 39), firstPress).map(({ params }) => params.args);
  const [dx, dy] = [30 - 640, 25 - 400];
  const bend = Math.max(...approach.map(([x, y]) => Math.abs((x - 640) * dy - (y - 400) * dx) / Math.hypot(dx, dy)));
  assert.equal(approach.length, 39);
  assert.ok(bend > 1e-9 && bend <= 22.5, `the approach strayed ${bend} px from the straight line`);
});

test("a button that an overlay covers after the capture is not clicked", async (t) => {
  const rig = await openPage(t, `<button>Pay</button>${RECORD_POINTER}`);

  const outcomes = await act(
    rig,
    afterCapture(() => cover(rig.page), click("Pay")),
  );

  assertOutcomes(outcomes, [
    `failed: Click failed for "Pay": click point is covered by <div#veil "Wait"> (fixed overlay)`,
  ]);
  assert.deepEqual((await pointerEvents(rig.page)).click, []);
});

// The list scrolls to show whole each row that the pointer enters. Found cut by the list's foot with the list scrolled,
// the row is carried out of the list's box as the pointer crosses the row that the list's top cuts on its way down.
test("a row that hovering another row scrolls out of its list's box is brought back into it and pressed", async (t) => {
  const rig = await openPage(
    t,
    `<button>Above</button><div id="rows"></div>
     <script src="/hover-shown-rows.js"></script><script>mountHoverShownRows(rows, { rowHeight: 35 })</script>`,
  );
  const cut = (record) => record.text === "Row 10" && record.discoveryContainerScrollTop > 0;

  const outcomes = await act(rig, click("Above"), click(cut));

  assertOutcomes(outcomes, [/^ok: Clicked "Above"/, /^ok: Clicked "Row 10"/]);
  assert.deepEqual(await rig.page.evaluate(() => window.rows.chosen), ["Row 10"]);
});

// A cell that opens its editor in place of its mark as the button goes down leaves the browser no node to send the
// click to: the press reached the cell, which took it, and the click is done.
test("a click on a cell that builds its editor in place of what the pointer went down on is done", async (t) => {
  const rig = await openPage(
    t,
    `<div id="cell" tabindex="0" ${at(20, 20, 160, 40)}><span style="display:block;height:100%">Paid</span></div>
     <script>
       cell.addEventListener("mousedown", () => cell.replaceChildren(document.createElement("input")));
     </script>`,
  );

  const outcomes = await act(rig, [click({ tag: "div", text: "Paid" })]);

  assertOutcomes(outcomes, [/^ok: Clicked "Paid"/]);
  assert.equal(await rig.page.evaluate("cell.querySelector('input') !== null"), true);
});

test("a click waits for the browser to finish what the runtime stopped waiting for", async (t) => {
  const rig = await openPage(t, `<button>Pay</button>${RECORD_POINTER}`);
  // From the decision on, the page keeps its renderer busy for longer than the observation's baseline may take, and
  // the baseline's commands are answered only when it is free again.
  const busy = () =>
    rig.page.evaluate("setTimeout(() => { for (const end = Date.now() + 9000; Date.now() < end; ); })");

  const outcomes = await act(rig, afterCapture(busy, click("Pay")));

  assertOutcomes(outcomes, [/^ok: Clicked "Pay"/]);
  assert.equal((await pointerEvents(rig.page)).click.length, 1);
});

test("a disabled control is not clicked, however it came to be disabled", async (t) => {
  const rig = await openPage(t, "/disabled-controls.html");

  const outcomes = await act(
    rig,
    [click("Send")],
    [click({ tag: "span", text: "Send" })],
    [click("Archive")],
    [click({ tag: "x-button", text: "Publish" })],
    [click({ tag: "span", text: "Release" })],
    [click("Cancel")],
  );

  assertOutcomes(outcomes, [
    'failed: Click failed for "Send": the control is disabled: <button#send "Send">',
    'failed: Click failed for "Send": the control is disabled: <button#send "Send">',
    'failed: Click failed for "Archive": the control is disabled: <button#archive "Archive">',
    'failed: Click failed for "Publish": the control is disabled: <button>',
    // Its content shown through a slot of the closed root, which the content itself does not see.
    'failed: Click failed for "Release": the control is disabled: <button>',
    /^ok: Clicked "Cancel"/,
  ]);
  // Not even pressed: a disabled button still hears the pointer go down.
  assert.deepEqual(await rig.page.evaluate("fired"), ["pressed cancel", "clicked cancel"]);
});

test("disabled controls that let presses through, and labels of disabled controls, are refused; others are not", async (t) => {
  const { site, open, ...base } = await startRig(t);
  const frame = site.page(`<button id="framed" onclick="parent.fired.push('click framed')">In frame</button>`);
  const rig = {
    ...base,
    ...(await open(
      `<style>.btn:disabled { pointer-events: none; opacity: 0.6; }</style>
       <form id="signup"><button id="send" class="btn">Send</button></form>
       <label id="remember"><input type="checkbox" disabled /> Remember me</label>
       <x-check id="terms" disabled>Accept terms</x-check>
       <x-field disabled><iframe src="${frame}" style="height:60px"></iframe></x-field>
       <button id="more" disabled>More</button>
       <button id="later" aria-disabled="true">Later</button>
       <fieldset disabled><legend><button id="unlock" type="button">Unlock</button></legend></fieldset>
       <script>
         // A checkbox component: a native one in a label of its shadow root, which takes the host's state.
         customElements.define("x-check", class extends HTMLElement {
           connectedCallback() {
             const root = this.attachShadow({ mode: "open" });
             root.innerHTML = "<label><input type='checkbox' /><slot></slot></label>";
             root.querySelector("input").disabled = this.hasAttribute("disabled");
           }
         });
         // A form-associated field, which takes "disabled" as a native control does.
         customElements.define("x-field", class extends HTMLElement { static formAssociated = true; });
         window.fired = [];
         for (const type of ["click", "contextmenu", "auxclick"]) {
           addEventListener(type, (event) => fired.push(type + " " + event.target.id), true);
         }
       </script>`,
    )),
  };

  const outcomes = await act(
    rig,
    // Disabled after the capture, as a form does while it is being filled in; the page no longer hit-tests the button.
    afterCapture(() => rig.page.evaluate("send.disabled = true"), click("Send")),
    [click({ tag: "label", text: "Remember me" })],
    [click({ tag: "x-check" })],
    [click("In frame")],
    [click("More", { button: "right" })],
    [click("Later")],
    [click("Unlock")],
  );

  assertOutcomes(outcomes, [
    'failed: Click failed for "Send": the control is disabled: <button#send.btn "Send">',
    'failed: Click failed for "Remember me": the control is disabled: <label#remember "Remember me">',
    'failed: Click failed for "Accept terms": the control is disabled: <label>',
    /^ok: Clicked "In frame"/,
    /^ok: Clicked "More"/,
    /^ok: Clicked "Later"/,
    /^ok: Clicked "Unlock"/,
  ]);
  assert.deepEqual(await rig.page.evaluate("fired"), [
    "click framed",
    "contextmenu more",
    "auxclick more",
    "click later",
    "click unlock",
  ]);
});

test("buttons in a closed shadow root and in frames of other origins are clicked", async (t) => {
  const { site, open, ...base } = await startRig(t);
  const framed = (id) => site.page(`<button id="${id}" ${at(30, 40, 120, 40)}>In ${id}</button>${RECORD_POINTER}`);
  const frameUrls = { origin: site.crossOriginUrl(framed("origin")), site: site.crossSiteUrl(framed("site")) };
  const rig = {
    ...base,
    ...(await open(
      `<div id="host"></div>
       <iframe src="${frameUrls.origin}" ${at(200, 150, 300, 200)}></iframe>
       <iframe src="${frameUrls.site}" ${at(700, 250, 300, 200)}></iframe>
       <script>
         const root = document.getElementById("host").attachShadow({ mode: "closed" });
         root.innerHTML = "<button>Hidden away</button>";
         root.firstChild.onclick = (event) => (document.title = "trusted: " + event.isTrusted);
       </script>`,
    )),
  };

  const outcomes = await act(
    rig,
    [click("Hidden away"), click("In origin"), click("In site")],
    afterCapture(() => cover(rig.page), click("In site")),
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Hidden away" at .* \[closed-shadow path\]$/,
    /^ok: Clicked "In origin"/,
    /^ok: Clicked "In site"/,
    /^failed: Click failed for "In site": click point is covered by <div#veil /,
  ]);
  assert.equal(await rig.page.title(), "trusted: true");
  for (const [id, url] of Object.entries(frameUrls)) {
    const { click: clicks } = await pointerEvents(rig.page.frame({ url }));
    assert.deepEqual(
      clicks.map((event) => [event.id, event.trusted]),
      [[id, true]],
    );
  }
});

// The walk through a component's shadow hosts is for a target that no locator reaches. A button that its locator found
// and that the page then replaces is not looked for there: the walk would press whatever now stands in its place.
for (const { when, action, change, failure } of [
  {
    when: "after its check",
    action: click("Save"),
    failure: /^failed: Click failed for "Save": Element has no bounding box$/,
    change: (rig, replace) => changeOnAnswer(rig.host, isTargetCheck, replace),
  },
  {
    when: "before its retry at the centre finds it again",
    action: retargeted(click("Save"), { verifiedHitOffset: { x: 300, y: 10 } }),
    failure: /^failed: Click failed for "Save": target changed: /,
    change: (rig, replace) => {
      let lookups = 0;
      rig.host.intercept.add(
        ({ method }) => method === "elementHandle" && ++lookups === 2,
        async (_request, proceed) => (await replace(), proceed()),
        { times: 1 },
      );
    },
  },
]) {
  test(`a button in a shadow root that the page replaces ${when} is not pressed in its place`, async (t) => {
    const rig = await openPage(
      t,
      `<div id="host"></div>
       <script>
         const root = host.attachShadow({ mode: "open" });
         window.pressed = [];
         window.show = (text) => {
           root.innerHTML = "<button style='width:120px;height:40px'></button>";
           Object.assign(root.firstChild, { textContent: text, onclick: () => pressed.push(text) });
         };
         show("Save");
       </script>`,
    );

    const outcomes = await act(
      rig,
      afterCapture(() => change(rig, () => rig.page.evaluate(() => window.show("Delete"))), action),
    );

    assertOutcomes(outcomes, [failure]);
    assert.deepEqual(await rig.page.evaluate("pressed"), []);
  });
}

// The footer leaves only the button's top strip free, and its centre is covered: the click goes where the scan found the
// button, which is a point of the top document's viewport, also through the frame's border and padding.
test("a button in a frame of the page's own origin is clicked where the scan found it", async (t) => {
  const framed = (id) =>
    `<button id="${id}" ${at(30, 40, 120, 60)}>In ${id}</button>
     <div id="footer" style="position:fixed;left:0;right:0;top:56px;bottom:0;background:#ddd">Footer</div>
     ${RECORD_POINTER}`;
  const rig = await openPage(t, "<title>Frames</title>");
  const frameUrl = rig.site.page(framed("frame"));
  await appendFrame(
    rig.page,
    frameUrl,
    "position:absolute;left:200px;top:150px;width:300px;height:200px;border:14px solid;padding:6px",
  );

  const outcomes = await act(rig, click("In frame"));

  // The button was perceived where the page shows it: 200 + 14 + 6 + 30 and 150 + 14 + 6 + 40.
  assertOutcomes(outcomes, [/^ok: Clicked "In frame" at \(250,210\) \+offset\(/]);
  const { click: clicks } = await pointerEvents(rig.page.frame({ url: frameUrl }));
  assert.deepEqual(
    clicks.map((event) => [event.id, event.trusted]),
    [["frame", true]],
  );
});

const VIEWPORT = { session: { browser: { viewport: { width: 1280, height: 800 } } } };

test("the window scrolls by a page, to an element and to its end", async (t) => {
  const rig = await openPage(
    t,
    `<body style="margin:0;height:2400px"><button ${at(0, 1480, 100, 40)}>Far down</button></body>`,
    VIEWPORT,
  );

  const outcomes = await act(rig, [
    scrollViewport("down"),
    scroll("Far down"),
    scrollViewport("down", "end"),
    scrollViewport("down"),
  ]);

  assertOutcomes(outcomes, [
    "ok: Scrolled viewport down from (0,0) to (0,680)",
    `ok: Scrolled "Far down" into view`,
    "ok: Scrolled viewport down from (0,1100) to (0,1600)",
    "ok: Already at down boundary of page viewport",
  ]);
});

test("on a page that cannot scroll, the inner scroller moves once", async (t) => {
  const rig = await openPage(
    t,
    `<body style="margin:0"><main id="feed" aria-label="Feed" style="height:100vh;overflow:auto">
       <div style="width:60%;height:2400px"><button>Top</button></div>
     </main></body>`,
    VIEWPORT,
  );

  const outcomes = await act(rig, [scrollViewport("down"), scrollViewport("down", "small", { container: "#feed" })]);

  assertOutcomes(outcomes, [
    "ok: Page viewport is at the down boundary — scrolled the inner scrollable container <main#feed> down instead, " +
      "from (0,0) to (0,680). This page's content scrolls inside that container.",
    `ok: Scrolled container "Feed" down from (0,680) to (0,880)`,
  ]);
});

test("a drop-down whose list hides its overflow and follows the wheel itself is scrolled through that list", async (t) => {
  const rig = await openPage(
    t,
    `<div id="picker"></div><script src="/wheel-list.js"></script><script>mountWheelList(picker, 200)</script>`,
  );

  const list = { role: "listbox" };
  const outcomes = await act(rig, scrollViewport("down", "page", { container: list }), click({ text: "Item 12" }));

  assertOutcomes(outcomes, [
    'ok: Scrolled container "Item 0 Item 1 Item 2 Item 3 Item 4 Item " down through the element that scrolls inside it, ' +
      "<div>, from (0,0) to (0,218)",
    /^ok: Clicked "Item 12"/,
  ]);
  assert.deepEqual(await rig.page.evaluate(() => window.picker.chosen), ["Item 12"]);
});

// By an offset: in a list that reorders under the pointer, a neighbour never keeps still to be dropped onto.
for (const [events, path] of [
  ["drag and drop", "/sortable.html"],
  ["pointer", "/sortable.html?pointer"],
]) {
  test(`a drag reorders a sortablejs list that follows ${events} events`, async (t) => {
    const rig = await openPage(t, path);

    const outcomes = await act(rig, drag({ tag: "li", text: "Pour" }, { deltaX: 0, deltaY: 130 }));

    assertOutcomes(outcomes, [/^ok: Dragged "Pour" by \(0, 130\)px from /]);
    assert.deepEqual(await rig.page.locator("li").allTextContents(), ["Boil", "Steep", "Pour"]);
  });
}

const STEPS = `<style>li { height: 40px; margin: 4px; width: 240px; list-style: none; border: 1px solid; }</style>
  <ol id="steps"><li>Pour</li><li>Boil</li><li>Steep</li></ol>`;

// A list that moves the held item only once the pointer has kept still for a moment, as lists that wait for the pointer
// to settle do, and as a list that holds off after each reorder does under a busy machine: the button comes up after it.
test("a drag is let go only once the list has followed the pointer that rests on the drop point", async (t) => {
  const rig = await openPage(
    t,
    `${STEPS}
     <script>
       let held = null;
       let settle = 0;
       steps.onmousedown = (event) => (held = event.target.closest("li"));
       onmousemove = ({ clientX, clientY }) => {
         clearTimeout(settle);
         settle = held && setTimeout(() => {
           const under = document.elementFromPoint(clientX, clientY)?.closest("li");
           if (under && under !== held) under.after(held);
         }, 50);
       };
       onmouseup = () => {
         clearTimeout(settle);
         held = null;
       };
     </script>`,
  );

  const outcomes = await act(rig, drag({ tag: "li", text: "Pour" }, { deltaX: 0, deltaY: 100 }));

  assertOutcomes(outcomes, [/^ok: Dragged "Pour" by \(0, 100\)px from \(\d+,\d+\)\. Element now at \(\d+,\d+\)\./]);
  assert.deepEqual(await rig.page.locator("li").allTextContents(), ["Boil", "Steep", "Pour"]);
});

// A list whose held item drifts for as long as it is held, as one carried over a list that scrolls by itself does, and
// which then glides into its new place: the drag is let go of while the item still moves, and judged where it comes to
// rest.
test("a drag whose item never keeps still while held is judged where the item comes to rest", async (t) => {
  const rig = await openPage(
    t,
    `${STEPS}
     <script>
       let held = null;
       const drift = (since) => {
         if (!held) return;
         held.style.translate = \`\${Math.round((performance.now() - since) / 20)}px 0\`;
         requestAnimationFrame(() => drift(since));
       };
       steps.onmousedown = (event) => {
         held = event.target.closest("li");
         drift(performance.now());
       };
       onmouseup = ({ clientX, clientY }) => {
         if (!held) return;
         const item = held;
         held = null;
         item.style.translate = "";
         const under = document.elementFromPoint(clientX, clientY)?.closest("li");
         if (!under || under === item) return;
         const { top } = item.getBoundingClientRect();
         under.after(item);
         item.style.transform = \`translateY(\${top - item.getBoundingClientRect().top}px)\`;
         item.getBoundingClientRect();
         item.style.transition = "transform 300ms linear";
         item.style.transform = "";
       };
     </script>`,
  );

  const outcomes = await act(rig, drag({ tag: "li", text: "Pour" }, { deltaX: 0, deltaY: 100 }));

  assert.deepEqual(await rig.page.locator("li").allTextContents(), ["Boil", "Steep", "Pour"]);
  const { x, y } = await rig.page.locator("li", { hasText: "Pour" }).boundingBox();
  assertOutcomes(outcomes, [
    new RegExp(
      String.raw`^ok: Dragged "Pour" by \(0, 100\)px from \(\d+,\d+\)\. Element now at \(${Math.round(x)},${Math.round(y)}\)\.`,
    ),
  ]);
});

test("a drag onto an element drops there once, and one that changes nothing says so", async (t) => {
  const rig = await openPage(
    t,
    `<button id="card" draggable="true" ${at(100, 100, 100, 40)}>Card</button>
     <button id="wall" ${at(100, 400, 100, 40)}>Wall</button>
     <button id="bin" ${at(600, 100, 200, 200)} ondragover="event.preventDefault()" ondrop="this.append(' +1')">Bin</button>`,
  );

  const outcomes = await act(rig, [drag("#card", { onto: "#bin" }), drag("#wall", { deltaX: 40, deltaY: 0 })]);

  assertOutcomes(outcomes, [
    /^ok: Dragged "Card" onto "Bin" at \(700,200\)\. Element now at \(100,100\)\./,
    /^failed: Drag did not land on "Wall": no observable change/,
  ]);
  assert.equal(await rig.page.textContent("#bin"), "Bin +1");
});

test("a drag onto a bin that renders itself anew with each drop is judged by the bin in its place", async (t) => {
  const rig = await openPage(
    t,
    `<button id="card" draggable="true" ${at(100, 100, 100, 40)}>Card</button>
     <div id="bins"></div>
     <script>
       let dropped = 0;
       const render = () => {
         const bin = Object.assign(document.createElement("button"), { textContent: dropped ? \`Bin (\${dropped})\` : "Bin" });
         bin.setAttribute("style", "position: fixed; left: 600px; top: 100px; width: 200px; height: 200px");
         bin.ondragover = (event) => event.preventDefault();
         bin.ondrop = () => {
           dropped += 1;
           render();
         };
         bins.replaceChildren(bin);
       };
       render();
     </script>`,
  );

  const outcomes = await act(rig, drag("#card", { onto: "Bin" }));

  assertOutcomes(outcomes, [/^ok: Dragged "Card" onto "Bin" at \(700,200\)\. Element now at \(100,100\)\./]);
  assert.equal(await rig.page.textContent("#bins"), "Bin (1)");
});

test("a slider that ends at 0 is taken by its thumb and moved", async (t) => {
  const rig = await openPage(
    t,
    `<input type="range" aria-label="Gain" min="-10" max="0" value="-8" ${at(100, 100, 400, 20)}
       onmousedown="this.dataset.grabbedAt = event.offsetX">`,
  );

  const outcomes = await act(
    rig,
    retargeted(drag("Gain", { deltaX: 240, deltaY: 0 }), { verifiedHitOffset: undefined }),
  );

  assertOutcomes(outcomes, [/^ok: Dragged "Gain" by \(240, 0\)px from \(\d+,\d+\)\. Range value: -2\. No nearby/]);
  assert.equal(await rig.page.getAttribute("input", "data-grabbed-at"), "80");
  assert.equal(await rig.page.inputValue("input"), "-2");
});

// A slider whose value cannot be read after the drag has not been seen to move, nor to stay: neither is reported.
const readsRangeValue = (request) =>
  request.method === "evaluate" && scriptHolds(request, "HTMLInputElement ? numberIn(element.value)");

for (const { gesture, deltaX, unread } of [
  { gesture: "drag", deltaX: 240, unread: 1 },
  // Two steps, pressed with the arrow keys: the value after the drag is read, the one after the keys is not.
  { gesture: "nudge", deltaX: 8, unread: 2 },
]) {
  test(`a slider ${gesture} whose value cannot be read afterwards is not reported as done`, async (t) => {
    const rig = await openPage(
      t,
      `<input type="range" aria-label="Gain" min="0" max="100" value="30" ${at(100, 100, 400, 20)}>`,
    );
    let reads = 0;
    rig.host.intercept.fail((request) => readsRangeValue(request) && ++reads === unread, { message: "no answer" });

    const outcomes = await act(rig, drag("Gain", { deltaX, deltaY: 0 }));

    assertOutcomes(outcomes, [
      'failed: Could not tell whether the drag of "Gain" landed: the range value could not be read. ' +
        "No nearby text changed.",
    ]);
    assert.equal(reads, unread);
    assert.notEqual(await rig.page.inputValue("input"), "30");
  });
}

// Only a navigation may take a click's record away unread; a page that does not answer confirms nothing.
test("a click whose record cannot be read in its own document is not reported as done", async (t) => {
  const { site, open, ...base } = await startRig(t);
  const framed = site.page(`<button ${at(10, 10, 120, 40)} onclick="parent.fired.push('framed')">In frame</button>`);
  const rig = {
    ...base,
    ...(await open(
      `<button ${at(10, 10, 120, 40)} onclick="fired.push('top')">On top</button>
       <iframe src="${framed}" ${at(10, 100, 300, 100)}></iframe>
       <script>window.fired = [];</script>`,
    )),
  };
  const unconfirmed = (label) =>
    `failed: Click failed for "${label}": could not confirm that the click reached the target: ` +
    "remote RPC error BRIDGE_CALL_FAILED: no answer";

  const outcomes = [];
  for (const [label, unread] of [
    // Neither the record nor whether the document armed a click can be read.
    ["On top", 2],
    // The record alone cannot be read: the top document, which armed nothing, says nothing of the frame's.
    ["In frame", 1],
  ]) {
    failScriptsAfter(rig.host, "click", unread);
    outcomes.push(...(await act(rig, [click(label)])));
  }

  assert.deepEqual(outcomes, [unconfirmed("On top"), unconfirmed("In frame")]);
  assert.deepEqual(await rig.page.evaluate("fired"), ["top", "framed"]);
});
