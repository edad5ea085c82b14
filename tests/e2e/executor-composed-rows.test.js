// The identity of a target over the composed tree: rows that are components, rows told apart only by their place or
// their fields' values, targets that no record was perceived of, and containers, which are held to their place. The
// control acted on is the one perceived, or the action fails and says why; an unchanged page is acted on.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, done, openPage, scrollViewport } from "../../harness/testing/index.js";
import { act, assertOutcomes, callRanOutOfTime, retargeted, retriedIfRanOut, retriedOnce } from "./actions.js";

const alikeRows = (options) => `
  <div id="list"></div>
  <script src="/alike-rows.js"></script>
  <script>mountAlikeRows(list, ${JSON.stringify(options)})</script>`;
const toldApart = (mount, argument) => `
  <div id="list"></div>
  <script src="/told-apart-rows.js"></script>
  <script>${mount}(list, ${JSON.stringify(argument)})</script>`;

const pressed = (page) => page.evaluate(() => window.list.pressed);
const rowsLeft = (page) => page.evaluate(() => window.list.rows());

/** The perceived "Delete" of the component at `place` (from 1) among the rows of the list. */
const deleteOfComponent = (place) => (element) =>
  element.tag === "button" && element.text === "Delete" && element.path.includes(`>alike-row[${place}]>>S>>`);

// The component's shadow root holds a slot for the row's name and the button alone, or a text that every row shows
// beside them.
for (const beside of ["", "Qty 1"]) {
  test(`a decision to delete two component rows${beside ? ` that each show "${beside}"` : ""} deletes the rows perceived`, async (t) => {
    const rig = await openPage(t, alikeRows({ inShadow: "slotted", beside, removes: true, count: 6 }));

    const outcomes = await act(rig, [click(deleteOfComponent(2)), click(deleteOfComponent(4))]);

    // The second is found again in the row perceived, or fails: never is "Item 5" deleted in its place.
    assert.equal(outcomes.length, 2);
    assertOutcomes(outcomes.slice(0, 1), [/^ok: Clicked "Delete" at /]);
    const rows = await rowsLeft(rig.page);
    if (outcomes[1].startsWith("ok: ")) assert.deepEqual(await pressed(rig.page), ["Item 2", "Item 4"]);
    else assert.deepEqual(await pressed(rig.page), ["Item 2"]);
    assert.ok(rows.includes("Item 5"), JSON.stringify(rows));
  });
}

// Components that show no name of their own are told apart by their place alone, which the next component takes once
// one before it has gone; components keyed by index keep their elements and show the names now at their places.
for (const { rows, outcome, deleted } of [
  {
    rows: { unnamed: true, beside: "Qty 1" },
    outcome:
      /^failed: Skipped: the page changed after earlier action\(s\) in this batch — its target was removed from the page \(or replaced by a different element\)\./,
    deleted: ["Item 2"],
  },
  { rows: { keyedByIndex: true }, outcome: /^ok: Clicked "Delete" at /, deleted: ["Item 2", "Item 4"] },
]) {
  test(`a decision to delete two component rows ${rows.unnamed ? "told apart by their place" : "keyed by index"} never deletes another`, async (t) => {
    const rig = await openPage(t, alikeRows({ inShadow: "slotted", removes: true, count: 6, ...rows }));

    const outcomes = await act(rig, [click(deleteOfComponent(2)), click(deleteOfComponent(4))]);

    assertOutcomes(outcomes, [/^ok: Clicked "Delete" at /, outcome]);
    assert.deepEqual(await pressed(rig.page), deleted);
  });
}

test("a target that no record was perceived of is acted on only where it reads like no other element", async (t) => {
  const rig = await openPage(t, `${alikeRows({ count: 4 })}<button id="export">Export</button>`);
  const unperceived = (action, selector) =>
    retargeted(action, { selector, locatorSteps: [{ op: "locator", selector }, { op: "first" }] });

  const outcomes = await act(
    rig,
    [unperceived(click("Export"), "body > button:nth-of-type(1)")],
    [unperceived(click({ tag: "button", text: "Delete", nth: 0 }), "#list li:nth-of-type(3) > button")],
  );

  assertOutcomes(outcomes, [
    /^ok: Clicked "Export" at /,
    /^failed: .*could not confirm the target "Delete": nothing was perceived at its selector, and what it finds reads like other elements of the page/,
  ]);
  assert.deepEqual(await pressed(rig.page), []);
});

// Pages on which nothing changes between the capture and the action: each control is pressed where it was perceived.
for (const { page, query, noted } of [
  {
    page: toldApart("mountTree", { Fruits: { Apple: null, Pear: null }, Vegetables: { Leek: null } }),
    // The parent node's button stands in the <li> that holds its sub-list.
    query: (element) => element.tag === "button" && element.path.endsWith(">div[1]>ul[1]>li[2]>button[1]"),
    noted: "Vegetables",
  },
  {
    page: toldApart("mountTree", { Fruits: { Apple: null, Pear: null }, Vegetables: { Leek: null } }),
    query: (element) => element.tag === "button" && element.path.endsWith(">div[1]>ul[1]>li[1]>ul[1]>li[2]>button[1]"),
    noted: "Pear",
  },
  {
    page: toldApart("mountChips", ["Red", "Large", "In stock"]),
    query: (element) => element.tag === "button" && element.text === "Large",
    noted: "Large",
  },
  {
    page: toldApart("mountEditableGrid", [
      ["Ada", "ada@example.com"],
      ["Bob", "bob@example.com"],
      ["Cy", "cy@example.com"],
    ]),
    query: (element) => element.tag === "button" && /tr\[2\]>td\[3\]>button\[1\]$/.test(element.path),
    noted: "Bob",
  },
]) {
  test(`on an unchanged page the control perceived is pressed (${noted})`, async (t) => {
    const rig = await openPage(t, page);

    const outcomes = await act(rig, [click(query)]);

    assertOutcomes(outcomes, [/^ok: Clicked "/]);
    assert.deepEqual(await pressed(rig.page), [noted]);
  });
}

const VIEWPORT = { session: { browser: { viewport: { width: 1280, height: 800 } } } };
const virtualList = (around) => `
  ${around(`<div id="list" role="list" tabindex="0"></div>`)}
  <script src="/virtual-list.js"></script>
  <script>mountVirtualList(list, { count: 200 })</script>`;

// Beside other text the list has a row of its own, whose text is the rows that it shows.
for (const [where, around] of [
  ["", (list) => list],
  [" beside other text", (list) => `<section><h2>Places</h2><p>Pick one</p>${list}</section><p>More below</p>`],
]) {
  test(`a virtual list${where} is scrolled twice in one decision, though the rows that it shows change as it scrolls`, async (t) => {
    const rig = await openPage(t, virtualList(around), VIEWPORT);
    const list = { container: "#list" };

    // One decision: the second scroll names the list by the rows that it showed before the first.
    const outcomes = await act(rig, [scrollViewport("down", "page", list), scrollViewport("down", "page", list)]);

    assertOutcomes(outcomes, [/^ok: Scrolled container .* down /, /^ok: Scrolled container .* down /]);
    assert.ok((await rig.page.evaluate(() => window.list.scrollTop)) > 300);
  });
}

// A container is held to its place, in the check of the batch's targets as in the action's own: one that an earlier
// action moved is not scrolled, though its selector still finds it.
test("a panel that an earlier action of the decision moved from its place is not scrolled", async (t) => {
  const rig = await openPage(
    t,
    `<main>
       <button onclick="panel.before(Object.assign(document.createElement('div'), { textContent: 'A note' }))">Add note</button>
       <div id="panel" role="list" tabindex="0" aria-label="Panel" style="height: 200px; overflow: auto">
         <div style="height: 2000px">Rows</div>
       </div>
     </main>`,
  );

  const outcomes = await act(rig, [click("Add note"), scrollViewport("down", "page", { container: "#panel" })]);

  assertOutcomes(outcomes, [
    /^ok: Clicked "Add note" at /,
    /^failed: Skipped: the page changed after earlier action\(s\) in this batch — its target was removed from the page \(or replaced by a different element\)\./,
  ]);
  assert.equal(await rig.page.evaluate(() => window.panel.scrollTop), 0);
});

// A combo box whose item list is virtualised, beside a grid that renders its rows a screen at a time.
const widgets = "/vaadin-widgets.html";

for (const [widget, open, container] of [
  ["the item list of a combo box", true, (element) => element.tag === "vaadin-combo-box-scroller"],
  ["a grid", false, (element) => element.tag === "vaadin-grid"],
]) {
  test(`${widget} that is virtualised is scrolled as often as asked`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openPage(t, widgets, VIEWPORT);
      await rig.page.waitForFunction(() => window.widgetsReady);
      if (open) {
        await rig.page.locator("#destination input").click();
        await rig.page.waitForSelector("vaadin-combo-box-item");
      }

      const outcomes = await act(
        rig,
        scrollViewport("down", "page", { container }),
        scrollViewport("down", "page", { container }),
        scrollViewport("down", "page", { container }),
      );

      // On a machine so loaded that the page does not answer the lookup of the container in its time, that scroll
      // fails and says so; the container's selector must then find it, so that the time ran out on the machine's
      // account and not for want of something to find.
      const ranOut = outcomes.findIndex((outcome) => callRanOutOfTime.test(outcome));
      if (ranOut !== -1) {
        t.diagnostic(`the lookup of the container ran out of time: ${outcomes[ranOut]}`);
        const [perceived] = rig.service.received("decide")[ranOut].perception.elements.filter(container);
        assert.equal(await rig.page.locator(perceived.selector).count(), 1, perceived.selector);
        return true;
      }
      assertOutcomes(outcomes, [
        /^ok: Scrolled container .* down /,
        /^ok: Scrolled container .* down /,
        /^ok: Scrolled container .* down /,
      ]);
      return false;
    }));
}

// Grids whose scroller lies in their shadow root, and whose cells show light-DOM content through their slots: one of
// our own, and a library's. Each may take a row at its head after the capture: the content at a cell's path then shows
// the row before it, and the content that shows the row perceived is found among what the restored scroller shows.
const grids = [
  [
    "a grid of our own",
    `<slotted-grid id="people" columns="Name,Email"></slotted-grid><script src="/slotted-grid.js"></script>
     <script>people.setRows(Array.from({ length: 200 }, (_, n) => ["Person " + n, "person" + n + "@example.com"]))</script>`,
    () =>
      window.people.setRows([
        ["Person new", "new@example.com"],
        ...Array.from({ length: 200 }, (_, n) => [`Person ${n}`, `person${n}@example.com`]),
      ]),
  ],
  [
    "@vaadin/grid",
    "/vaadin-grid.html",
    () =>
      (window.people.items = [{ name: "Person new", email: "new@example.com", city: "Town" }, ...window.people.items]),
  ],
];

for (const [grid, page, takeRowAtHead] of grids) {
  for (const meanwhile of [null, takeRowAtHead]) {
    test(`a cell of ${grid} that the capture saw only with the grid's scroller far down is clicked there${meanwhile ? ", though the grid took a row at its head meanwhile" : ""}`, async (t) =>
      // A cell is perceived away from the grid's rest only under a path that no earlier step of the sweep found, and
      // only where a lookup that puts the scroller back there still finds it: which nodes show which rows then depends
      // on how and when the grid draws them, so a capture on a loaded machine may keep none. Without one there is
      // nothing to check, and the test is made once more.
      retriedOnce(t, "the capture saw no cell while it scrolled the grid", async () => {
        const rig = await openPage(t, page);
        if (page.endsWith(".html")) await rig.page.waitForFunction(() => "ready" in document.documentElement.dataset);
        // What the cell clicked shows through its slot.
        await rig.page.evaluate(() => {
          window.people.addEventListener("click", (event) => {
            const cell = event.composedPath().find((node) => node.localName === "td");
            const shown = [...(cell?.querySelectorAll("slot") ?? [])].flatMap((slot) => slot.assignedNodes());
            window.people.clicked = shown.map((node) => node.textContent).join("");
          });
        });
        let chosen = null;
        const outcomes = await act(rig, async (request) => {
          // A cell in the shadow root, or the light-DOM content that a cell shows, which the grid's scroller holds too.
          const cells = request.perception.elements.filter(
            ({ text, discoveryContainerScrollTop }) => /@example\.com$/.test(text) && discoveryContainerScrollTop > 0,
          );
          chosen = cells
            .sort((first, second) => first.discoveryContainerScrollTop - second.discoveryContainerScrollTop)
            .at(-1);
          if (!chosen) return done();
          if (meanwhile) await rig.page.evaluate(meanwhile);
          return click((element) => element === chosen)(request);
        });
        if (!chosen) return true;

        assertOutcomes(outcomes, [new RegExp(`^ok: Clicked "${chosen.text}"`)]);
        assert.equal(await rig.page.evaluate(() => window.people.clicked), chosen.text);
        return false;
      }));
  }
}
