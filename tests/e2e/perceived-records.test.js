// Every record of a perception describes one element at one moment, and what is on show is perceived by a live record:
// on widgets that hand their nodes from item to item as they scroll, and on those that replace what they show.

import assert from "node:assert/strict";
import { test } from "node:test";
import { checkPerceivedRecords, done, openPage, startRig } from "../../harness/testing/index.js";

/** A page of a widget library says when the widget has rendered. */
const isReady = () => "ready" in document.documentElement.dataset || window.widgetsReady === true;

const recyclingList = (options) => `<div id="list"></div><script src="/recycling-list.js"></script>
  <script>mountRecyclingList(list, ${JSON.stringify({ count: 500, ...options })})</script>`;
/** Two copies of one component, each holding a recycling list of its own in its shadow root. */
const twinLists = (options) => `<row-list data-options='${JSON.stringify({ count: 500, ...options })}'></row-list>
  <row-list data-options='${JSON.stringify({ count: 500, ...options })}'></row-list>
  <script src="/recycling-list.js"></script><script src="/row-list.js"></script>`;
/** A list scrolled by a pane of the page that holds it, whose rows stand in a nested component's shadow root. */
const outerPaneList = (options) => `<outer-pane></outer-pane><script src="/recycling-list.js"></script>
  <script>
    const pane = document.querySelector("outer-pane").attachShadow({ mode: "open" }).appendChild(document.createElement("div"));
    mountRecyclingList(pane, ${JSON.stringify({ count: 500, ...options })});
  </script>`;
/** A list that the window scrolls, whose rows in and near the viewport are mounted as the window's scroll events say. */
const windowList = `<h1>Rows</h1><div id="list"></div><script src="/window-list.js"></script>
  <script>mountWindowList(list, { count: 500 })</script>`;
const rebuiltHeader = `<div id="table"></div><script src="/rebuilt-header.js"></script>
  <script>mountRebuiltHeader(table)</script>`;
const overscanColumns = `<div id="table"></div><script src="/overscan-columns.js"></script>
  <script>mountOverscanColumns(table)</script>`;
/** Its header cells each with a menu button whose id is made anew with the cell, as a framework makes the ids it gives. */
const overscanColumnMenus = overscanColumns.replace(
  "mountOverscanColumns(table)",
  "mountOverscanColumns(table, { menus: true })",
);
/** A long page whose root snaps its scroll to the start of each section, wherever it is asked to scroll. */
const snappingPage = `<style>
    html { scroll-snap-type: y mandatory }
    section { height: 1100px; scroll-snap-align: start; display: flex; flex-direction: column; justify-content: space-between }
  </style>
  <main id="sections"></main>
  <script>
    for (let index = 0; index < 8; index++) {
      const section = document.createElement("section");
      for (const part of ["Top", "Middle", "Foot"]) {
        const button = document.createElement("button");
        button.textContent = \`\${part} \${index}\`;
        section.append(button);
      }
      sections.append(section);
    }
  </script>`;

/**
 * Five plain scrollers side by side, each of 120 rows of one button. Their rows cover them whole, and the line drawn
 * around each is an outline, which takes no point: only the rows show where a scroller stands.
 */
const plainScrollers = `<style>
    .scroller { overflow: auto; width: 300px; height: 200px; display: inline-block; outline: 1px solid }
  </style>
  ${[0, 1, 2, 3, 4].map((list) => `<div class="scroller" id="list-${list}"></div>`).join("")}
  <script>
    for (const scroller of document.querySelectorAll(".scroller")) {
      for (let index = 0; index < 120; index++) {
        const button = document.createElement("button");
        button.textContent = \`\${scroller.id} row \${index}\`;
        scroller.appendChild(document.createElement("div")).append(button);
      }
    }
  </script>`;

/**
 * A list that gives the place of a row to another item as `scroller` ("panel" or "window") is scrolled, or with
 * `atHead`, takes that item at its head and moves each row one place down.
 */
const givenPlaceRows = (
  scroller,
  { atHead = false } = {},
) => `<div id="list"></div><script src="/given-place-rows.js"></script>
  <script>mountGivenPlaceRows(list, ${JSON.stringify({ scroller, atHead })})</script>`;

/** A list that takes its rows out of hit testing while it is scrolled, and gives them back a while after. */
const shieldedList = `<div id="list"></div><script src="/scroll-shielded-list.js"></script>
  <script>mountScrollShieldedList(list)</script>`;
/** The list as a document's body, which its document scrolls. */
const shieldedBody = `<body style="margin: 0"><script src="/scroll-shielded-list.js"></script>
  <script>mountScrollShieldedList(document.body)</script>`;
const frameOf = (url) => `<iframe src="${url}" style="border: 0; width: 400px; height: 300px"></iframe>`;
/**
 * The places that the list stands in: in each but the page, the pointer lands first on a shadow host or a frame, and
 * where the frame's document is the list, the rows shielded leave it on the frame's root or body. A location that is a
 * function is given the site, and answers the page.
 */
const SHIELDED_LIST_PLACES = [
  ["in the page", shieldedList],
  ...["open", "closed"].map((mode) => [
    `in a component's ${mode} shadow root`,
    `<div id="host"></div><script src="/scroll-shielded-list.js"></script>
    <script>
      mountScrollShieldedList(host.attachShadow({ mode: "${mode}" }).appendChild(document.createElement("div")));
    </script>`,
  ]),
  ["in a frame of the same origin", (site) => frameOf(site.page(shieldedList))],
  ["as the document of a frame of the same origin", (site) => frameOf(site.page(shieldedBody))],
];

/**
 * A scroll area of `rows` rows that shows its own overlay scroll bar only while it is scrolled, and hides it a second
 * after the last scroll, in the page and in frames of either origin. A framed record is checked on its own, so the
 * frames' areas are shorter.
 */
const shownBar = (rows) => `<div id="area"></div><button>After</button><script src="/scroll-shown-bar.js"></script>
  <script>mountScrollShownBar(area, { rows: ${rows} })</script>`;
const SHOWN_BAR_PLACES = [
  ["in the page", shownBar(100)],
  ["in a frame of the same origin", (site) => frameOf(site.page(shownBar(20)))],
  ["in a frame of another origin", (site) => frameOf(site.crossOriginUrl(site.page(shownBar(20))))],
];

const PAGES = [
  // Lists that hand their nodes to other items as they are scrolled.
  ["a combo box open on its items", "/vaadin-combo-box.html", true],
  ["a grid in a shadow root", "/vaadin-grid.html", true],
  // Where the grid places a row at an offset depends on how it got there, and a jump far down and back deals its rows
  // to other nodes, at rest too: a cell is recorded where one jump from where the grid rests shows it.
  [
    "a grid of 500 rows beside a combo box",
    "/vaadin-widgets.html",
    true,
    "on a loaded machine a cell found as the scan steps the grid down can still stand 4 px higher once the grid is put back at that offset in one jump: the grid is told as placing its rows by its history only where its nodes still stand out of order once the scan has stepped back to the offset, and it puts them in order half a second after the last scroll",
  ],
  ["a list whose ring of rows follows the rows' order", recyclingList({}), false],
  [
    "a list that deals its rows anew after a jump and puts its nodes in order a while after the last scroll",
    recyclingList({ control: "Open", controlEvery: 25, dealsOnJump: true, reorderAfter: 500 }),
    false,
  ],
  [
    "a list that renders in the frame after a scroll and deals its rows anew after a jump",
    recyclingList({ control: "Open", controlEvery: 25, dealsOnJump: true, renderOnFrame: true }),
    false,
  ],
  ["a list whose ring of rows stays in place", recyclingList({ inPlace: true }), false],
  // Its nodes stay where its scrolling put them, hidden ones among them, until it sorts them a while after the last
  // scroll: once put back where it rests, each shown row may stand at another place among its siblings than before.
  [
    "a list whose pool of nodes grows as it scrolls and is sorted a while after the last scroll",
    `<div id="list"></div><script src="/sorted-pool-list.js"></script><script>mountSortedPoolList(list, { count: 500 })</script>`,
    false,
  ],
  ["two copies of a component, each with such a list in its shadow root", twinLists({}), false],
  // Rows in a shadow root below the scroller, which a watch of the scroller's own tree does not see change.
  [
    "a pane whose rows stand in a component's open shadow root",
    recyclingList({ label: "Item", ringRoot: "open" }),
    false,
  ],
  ["a pane whose rows stand in a closed shadow root", recyclingList({ label: "Item", ringRoot: "closed" }), false],
  // Rows whose roots the parser attached, which no script of the page ever attached.
  [
    "a list whose rows are components with closed roots that their markup declares",
    recyclingList({ label: "Item", rowRoot: "closed" }),
    false,
  ],
  [
    "a pane in a shadow root whose rows stand in a nested one",
    outerPaneList({ label: "Item", ringRoot: "open" }),
    false,
  ],
  [
    "a pane whose rows in a shadow root render in the frame after a scroll",
    recyclingList({ label: "Item", ringRoot: "open", renderOnFrame: true }),
    false,
  ],
  // Which node shows a row depends on how the list got there: a lookup that puts it back in one jump finds others.
  [
    "a list whose ring of rows stays in place and deals its rows anew after a jump",
    recyclingList({ control: "Open", controlEvery: 25, inPlace: true, dealsOnJump: true }),
    false,
  ],
  [
    "a list whose ring of rows stays in place and deals its rows anew, at rest too, after each jump",
    recyclingList({ control: "Open", controlEvery: 25, inPlace: true, dealsOnJump: true, shiftsOnJump: true }),
    false,
  ],
  [
    "a list whose ring of rows stays in place, deals its rows anew after a jump and reads alike, resting far down",
    `${recyclingList({ control: "Open", inPlace: true, dealsOnJump: true })}<script>list.scrollTop = 6000</script>`,
    false,
  ],
  [
    "a list scrolled to a row far down before the page is perceived",
    `${recyclingList({})}<script>list.scrollTop = 600</script>`,
    false,
  ],
  ["a list that renders its rows in the frame after a scroll", recyclingList({ renderOnFrame: true }), false],
  [
    "a list that empties itself on a scroll and renders its rows later",
    `${recyclingList({})}<script>list.renderDelay = 200</script>`,
    false,
  ],
  // Lists that give the place of a row found at rest to another item as they are scrolled: the new row stands under the
  // dropped one's path and at its point, and its "Open" reads as the dropped one's did. Where the window is scrolled,
  // the list is in view at two positions of the window, and gives the row away between them.
  [
    "a list that gives the place of a row found at rest to another item as its panel is scrolled",
    givenPlaceRows("panel"),
    false,
  ],
  [
    "a list that gives the place of a row found at rest to another item as the window is scrolled",
    givenPlaceRows("window"),
    false,
  ],
  // Its rows' nodes stay, each one place further down: the paths recorded at the first position find the row above's.
  [
    "a list that takes a new item at its head as the window is scrolled",
    givenPlaceRows("window", { atHead: true }),
    false,
  ],
  // Widgets whose nodes found while they were scrolled elsewhere are gone, and others stand in their places.
  ["a grid that renders its header cells for the columns in view", "/ag-grid.html", true],
  ["a select whose options are rendered anew as it scrolls", "/virtual-select.html", true],
  // Views that render the rows or cells in view anew as they scroll, each keeping the nodes of those still shown.
  ["a list and a grid of React components keyed by id and by index", "/react-window.html", true],
  // A table that hands its rows' nodes from item to item as it scrolls, in the light DOM, with an editor in each row.
  ["a table whose views are reused for the rows in view", "/react-aria.html?view=table", true],
  // Popups anchored to their triggers, each open as a user left it: a combo box whose options are virtualised, a list
  // box and a select of 500 options that scroll in a box of their own, menus, a modal dialog over a long list, a combo
  // box whose menu a headless virtualiser places, and a tree of folders beside a select's drop-down.
  ["a combo box of 1,000 virtualised options, open on its list", "/headless-ui.html?open=combobox", true],
  ["a list box of 500 options open in a popup anchored to its button", "/headless-ui.html?open=listbox", true],
  ["a menu open in a popup anchored to its button", "/headless-ui.html?open=menu", true],
  ["a modal dialog that holds a list of 200 people", "/headless-ui.html?open=dialog", true],
  // Its drop-down shows a scroll bar of its own while it is scrolled, and hides it a second after the last scroll.
  ["a searchable select of 500 options open, beside a tree of folders", "/mantine.html?open=select", true],
  ["a menu open beside an autocomplete and a tree of folders", "/mantine.html?open=menu", true],
  ["a combo box whose menu of 1,000 options a headless virtualiser places, open", "/downshift.html?open", true],
  // Its rows rendered in a task posted at the frame after a scroll, as a scheduler does on a busy page, the rows kept in
  // their elements by their places, before an element that sizes the grid.
  [
    "a grid that renders its rows in a task after the frame of its scroll",
    `<div id="grid"></div><script src="/task-rendered-grid.js"></script><script>mountTaskRenderedGrid(grid)</script>`,
    false,
  ],
  // Fewer rows than the page's own 5,000: the scan sweeps the grid's whole range, which at 5,000 takes over a minute.
  ["a grid of 500 rows with a pinned column, a row selector and editors", "/slickgrid.html?rows=500", true],
  // Tables whose rows are attached and detached as they scroll: one that keeps each row's element and has a frozen
  // column, header filters and cell editors, and one that replaces its rows a block of markup at a time.
  ["a table of 2,000 rows that attaches only those in view, beside a frozen column", "/tabulator.html", true],
  ["a table and a list whose rows are given as markup and replaced a block at a time", "/clusterize.html", true],
  [
    "a list that keeps each row's element and attaches only the rows in view, each with marks that a bar covers in part",
    `<div id="list"></div><script src="/attached-rows.js"></script><script>mountAttachedRows(list)</script>`,
    false,
  ],
  ["a table whose header cells are built anew at each scroll", rebuiltHeader, false],
  [
    "a table that draws a block of its rows anew once those in view reach the block's edge",
    `<div id="list"></div><script src="/drawn-block-table.js"></script><script>mountDrawnBlockTable(list, { count: 500 })</script>`,
    false,
  ],
  ["a table that builds the cells of the columns in view anew at each scroll", overscanColumns, false],
  [
    "a table that builds its header cells anew at each scroll, each with a menu button whose id is made with it",
    overscanColumnMenus,
    false,
  ],
  [
    "a data grid with a column's menu open, whose header cells it mounts anew as it scrolls sideways",
    "/mui-data-grid.html?menu=note",
    true,
  ],
  // Lists whose rows are measured as they render, so that the offsets below a row change once it is seen and the list
  // corrects its scroll when a row above the view turns out taller than estimated; and lists of components, each row
  // with a shadow root of its own. Each in a scroller of its own and over the window.
  ["a list of measured rows placed in a scroller by a headless virtualizer", "/tanstack-team.html", true],
  // Rows not measured yet placed at the average height of those measured, each made anew when it comes back into range:
  // at rest, once swept, the list shows a row found there in a new element in another row's place.
  ["a list that places its rows by estimated heights and makes each anew", "/estimated-rows-list.html", true],
  ["a list of measured rows in a dialog, resting far down", "/virtual-lists.html?view=dialog", true],
  [
    "a list of measured rows that keeps its hidden views among those shown and sorts them after the last scroll",
    "/vue-scroller.html?only=varying",
    true,
  ],
  // Its hidden nodes stand among those shown, and each sort, a while after the last scroll, puts them elsewhere among
  // these: in view at two positions of the window, it sorts anew after the second one's sweep, where nothing new is
  // found in it, and the rows recorded at the first stand at other paths then.
  [
    "a list that keeps its hidden nodes among those shown and moves them among these a while after the last scroll",
    `<div style="height: 400px"></div><div id="list"></div><div style="height: 400px"></div>
    <script src="/kept-views-list.js"></script><script>mountKeptViewsList(list, { count: 200 })</script>`,
    false,
  ],
  // A block that its list sizes by the rows it has measured, a while after the sweep's last scroll: the block stands
  // where it was found, taller than the scan read it.
  [
    "a list that sizes the block of its rows by those it measured a while after its last scroll",
    `<div id="list"></div><script src="/late-sized-rows.js"></script><script>mountLateSizedRows(list, { count: 60 })</script>`,
    false,
  ],
  // A grid that takes its cells out of hit testing while it is scrolled, and gives them back a while after the last
  // scroll: the scan's own sweep does so, and what is on show at rest is read once the grid has given them back.
  ["a grid of cells that it shields from the pointer while scrolled", "/virtual-lists.html?view=grid", true],
  ...SHIELDED_LIST_PLACES.map(([place, location]) => [
    `a list that shields its rows from the pointer while scrolled, ${place}`,
    location,
    false,
  ]),
  // Over the window, the block that holds the rows is as tall as the rows measured so far say: the scan's scrolling
  // measures rows further down after the block was found, and a later position records the block as it is then.
  ["a list of measured rows placed over the window by a headless virtualizer", "/tanstack-team.html?window", true],
  ["a list of components in a virtualizer that scrolls itself", "/lit-team.html", true],
  ["a list of components virtualised over the window", "/lit-team.html?window", true],
  ["a list that the window scrolls and that renders on its scroll events", windowList, false],
  // Ant Design's widgets, each rendering only the items in view through a virtual list of its own: a select open on 500
  // cities, a table of 1,000 rows each with a field and two buttons, a tree of 50 regions, and the popups of a tree
  // select, a cascader, a date picker and a dropdown menu, each open.
  ["a select open on 500 cities in a virtual list", "/antd.html?view=select&open=city", true],
  ["a table of 1,000 rows with virtual scroll, each with a field and two buttons", "/antd.html?view=table", true],
  ["a virtual tree of 50 regions, two of them expanded", "/antd.html?view=tree", true],
  ["a tree select open on a virtual tree of offices", "/antd.html?view=pickers&open=office", true],
  ["a cascader open on its first column of 30 countries", "/antd.html?view=pickers&open=place", true],
  ["a date picker open on its month", "/antd.html?view=pickers&open=date", true],
  ["a dropdown menu open beside a dialog's button", "/antd.html?view=menus&open=actions", true],
  // Editors and pickers: a calendar whose day cells are built anew for each month, open on a far row's field; two
  // rich-text editors with their toolbars; code editors that draw only the lines in view, one in a shadow root.
  ["a page of date pickers with one open on a far row", "/flatpickr.html?open=due-140", true],
  ["two rich-text editors with a picker of a toolbar open", "/quill.html?open=details", true],
  // An editor draws the range of lines around those that the window shows of it by the way it and the window got
  // there, and its gutter deals its numbers to its nodes in order over that range: seen again with the window
  // elsewhere, a line stands under another path at the same offsets.
  ["code editors with a long document, one in a shadow root", "/codemirror.html", true],
  // The range of lines that it draws around those in view depends on the way it got to an offset, and it deals its lines
  // to the nodes that it keeps in order, as an editor's gutter does.
  [
    "a list that draws the range of its lines by the way it got to an offset and keeps its nodes",
    `<div id="list"></div><script src="/drawn-range-list.js"></script><script>mountDrawnRangeList(list, { keepsNodes: true })</script>`,
    false,
  ],
  // Cards placed in the shortest of three lanes by heights measured once rendered: the board grows as the scan measures
  // it, and the cards that it found near the end are gone once it is put back there, while cards on show read as what
  // was found of them under paths that other cards had not taken.
  ["a board of measured cards in three lanes", "/lanes-board.html", true],
  [
    "a board of its own that measures its cards a frame after it renders them",
    `<div id="board"></div><script src="/measured-cards.js"></script><script>mountMeasuredCards(board)</script>`,
    false,
  ],
  // Rows rendered a page at a time a while after a scroll, with one empty page standing for all those after them.
  ["a list of orders rendered a page of rows at a time", "/fluent-list.html", true],
  [
    "a list of our own that renders a page of rows a while after a scroll",
    `<div id="list"></div><script src="/late-paged-list.js"></script><script>mountLatePagedList(list)</script>`,
    false,
  ],
  // A plain scroller whose first row folds up at its first scroll, bringing row 10 into view at rest, cut by the
  // scroller's lower edge, and whose row 10 narrows at each scroll: the sweep finds that row first at an offset, and it
  // is narrower once the scroller is back where it rests.
  [
    "a scroller whose rows change size as it is scrolled, one cut by its edge at rest",
    `<div id="list"></div><script src="/expanding-rows.js"></script>
    <script>mountExpandingRows(list, { foldsFirst: true, narrows: 10 })</script>`,
    false,
  ],
  // Web components whose popups and rows stand in shadow roots: a select's menu of 500 options and a menu anchored to a
  // button, over a list scrolled to a far item; a picker's popover of 500 items, and a table that renders only the rows
  // in view, scrolled far down; an app's content pane that scrolls in its shadow root, under a select's alert of 500
  // options and under a popover.
  ["a select of web components with its menu of 500 options open", "/material-web.html?open=select", true],
  ["a menu of web components open over a list scrolled to a far item", "/material-web.html?open=menu&row=600", true],
  // A menu element that answers for its box with its open surface's, in the top layer: its record is of its own box,
  // with no height or none at all, as the browser lays it out.
  ...["flex", "contents"].map((hostDisplay) => [
    `a menu of our own that answers for its box with its surface's, its host laid out as display: ${hostDisplay}`,
    `<div id="region"></div><script src="/self-measured-menu.js"></script>
    <script>mountSelfMeasuredMenu(region, { hostDisplay: "${hostDisplay}" })</script>`,
    false,
  ]),
  ["a picker of web components with its popover of 500 items open", "/spectrum.html?open=picker", true],
  ["a table of web components that renders the rows in view, scrolled far down", "/spectrum.html?row=600", true],
  [
    "a content pane that scrolls in its shadow root, far down under a select's alert of 500 options",
    "/ionic.html?open=alert&row=600",
    true,
  ],
  ["a content pane that scrolls in its shadow root, under a select's popover", "/ionic.html?open=popover", true],
  // Containers that no point of their own reaches: each is found where the wheel over its rows would move it.
  ["five plain scrollers side by side, which their rows cover whole", plainScrollers, false],
  // Element Plus: a select of 500 options and a table of 1,000 rows that each render only what is in view in nodes
  // placed by their offsets, a tree that does so for its open nodes, and popups teleported to the body, open.
  ["a virtualised select open on its 500 options", "/element-plus.html?view=select&open=city", true],
  ["a virtualised table of 1,000 rows, each with a note field and a button", "/element-plus.html?view=table", true],
  ["a virtualised table resting at its 500th row", "/element-plus.html?view=table&at=500", true],
  ["a virtualised table in an open dialog", "/element-plus.html?view=dialog", true],
  ["a virtualised tree of 100 regions, two of them open", "/element-plus.html?view=tree", true],
  ["a cascader open on its first column", "/element-plus.html?view=pickers&open=cascader", true],
  ["a date picker open on its month", "/element-plus.html?view=pickers&open=date", true],
  ["a dropdown menu open", "/element-plus.html?view=pickers&open=menu", true],
  // Pages whose window stands elsewhere than where the scan asked it to.
  ["a long page whose root snaps its scroll", snappingPage, false],
];

// What these rows check is the truth of each record, not how long a page takes to scan: the sweep of a page of many
// positioned layers takes minutes (see the README), near the operation's default limit, which a loaded machine passes.
// Each run is given longer, so that only a wrong record or a failed run fails the row.
const PAGE_RUN_LIMIT_MS = 15 * 60_000;

for (const [name, location, isLibraryPage, todo] of PAGES) {
  test(`each record of the first perception of ${name} is true`, { todo }, async (t) => {
    const { site, open, service } = await startRig(t);
    const { page, run } = await open(typeof location === "function" ? location(site) : location);
    if (isLibraryPage) await page.waitForFunction(isReady);
    assert.equal((await run([done()], { timeout: PAGE_RUN_LIMIT_MS })).ok, true);
    const { elements } = service.received("decide")[0].perception;

    assert.ok(elements.length > 0);
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// The scan's sweep shows the bar, and the page at rest does not: the records are checked once it is hidden again.
for (const [place, location] of SHOWN_BAR_PLACES) {
  test(`each record of the first perception of a scroll area that shows a scroll bar of its own only while it is scrolled, ${place}, is true`, async (t) => {
    const { site, open, service } = await startRig(t);
    const { page, run } = await open(typeof location === "function" ? location(site) : location);
    assert.equal((await run([done()])).ok, true);
    const { elements } = service.received("decide")[0].perception;

    assert.ok(elements.some(({ text }) => text === "Row 0"));
    assert.deepEqual(
      elements.filter(({ attrs }) => ["bar", "thumb"].includes(attrs?.class)),
      [],
    );
    const isHidden = () =>
      [...document.querySelectorAll(".bar")].every((bar) => getComputedStyle(bar).display === "none");
    await Promise.all(page.frames().map((frame) => frame.waitForFunction(isHidden)));
    assert.deepEqual(await checkPerceivedRecords(page, elements), []);
  });
}

// A list that appends each row at the end of its parent as it comes into view and loads more rows at its end: each pass
// over it leaves the rows at rest in the order in which it brought them into view, another each time. Its click
// handler, armed on its first scroll, has the scan pass over the page again, and the run is given so little time that
// the scan stops after that pass, before it could scan the page anew: what the second pass saw is what is perceived.
const appendedRows = `<div id="list"></div><script src="/appended-rows.js"></script>
  <script>mountAppendedRows(list)</script>`;

test("the rows of a list that appends them as they come into view are perceived as they stand once the scan has passed over them again", async (t) => {
  const rig = await openPage(t, appendedRows);
  assert.equal((await rig.run([done()], { timeout: 13_500 })).ok, true);
  const { elements } = rig.service.received("decide")[0].perception;

  assert.ok(elements.some(({ text }) => text === "Row 0"));
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);
});

// A feed over the window that loads older posts at its end, so the page grows under the scan, and marks each post
// seen as it comes into view, changes enough to have the scan pass over the page again. Back at the top, it shows the
// posts that arrived meanwhile at its head, and each node then shows another post: also those that the page added below
// the scan's plan as it grew.
const growingFeed = `<div id="feed"></div><script src="/growing-feed.js"></script>
  <script>mountGrowingFeed(feed)</script>`;

test("the posts of a feed that grows under the scan and shifts them once back at its top are perceived as they stand", async (t) => {
  const rig = await openPage(t, growingFeed);
  assert.equal((await rig.run([done()])).ok, true);
  const { elements } = rig.service.received("decide")[0].perception;

  const posts = elements.filter(({ text }) => /^Post \d+$/.test(text));
  assert.ok(
    posts.some(({ discoveryScrollY }) => discoveryScrollY > 2400),
    JSON.stringify(posts.map(({ text }) => text)),
  );
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);
});

test("the header cells on show are perceived, and none that the page has dropped", async (t) => {
  const rig = await openPage(t, rebuiltHeader);
  assert.equal((await rig.run([done()])).ok, true);
  const { elements } = rig.service.received("decide")[0].perception;

  const headers = elements.filter(({ attrs }) => attrs?.role === "columnheader");
  assert.deepEqual(headers.map(({ text }) => text).sort(), [
    "Column 0",
    "Column 1",
    "Column 2",
    "Column 3",
    "Column 4",
  ]);
  assert.ok(headers.every(({ path }) => path.startsWith("html[1]>html[1]>body[1]>")));
});

// The scan scrolls the window through the page: a list that renders as the window scrolls shows it the rows there,
// and mounts them further down at the paths of the rows that it has unmounted above. Each position records them.
test("the rows of a list that the window scrolls are perceived where the scan scrolled the window to them", async (t) => {
  const rig = await openPage(t, windowList);
  assert.equal((await rig.run([done()])).ok, true);
  const { elements } = rig.service.received("decide")[0].perception;

  const rows = elements.filter(({ attrs }) => attrs?.class === "row");
  const numbers = rows.map(({ text }) => Number(/^Row (\d+)/.exec(text)[1]));
  // The scan goes 8000 px down the page, past the 200th row of 40 px, and perceives each row on its way once.
  assert.ok(Math.max(...numbers) >= 200, `the rows perceived: ${numbers}`);
  assert.equal(new Set(numbers).size, numbers.length, `the rows perceived: ${numbers}`);
  assert.ok(rows.some(({ discoveryScrollY }) => discoveryScrollY > 4000));
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);
});

// A page that fills in each row as it first comes into the window's view, behind which layers of an animated blur make
// every frame slow to draw: the page hears of a scroll only at the frame that renders it, which comes well after the
// scan's pause, and rows that the scan passes over between two frames would never be filled in. The last rows are on
// show at the last position alone.
const filledInView = `<div id="list"></div><script src="/filled-in-view-rows.js"></script>
  <script>mountFilledInViewRows(list, { count: 70, blurredLayers: 5 })</script>`;

test("the rows that a page fills in as they come into the window's view are perceived filled in, where its frames come late", async (t) => {
  const rig = await openPage(t, filledInView);
  assert.equal((await rig.run([done()])).ok, true);
  const { elements } = rig.service.received("decide")[0].perception;

  const rows = elements.filter(({ tag }) => tag === "button").map(({ text }) => text);
  const all = Array.from({ length: 70 }, (_, index) => `Row ${index}`);
  assert.deepEqual(
    all.filter((row) => !rows.includes(row)),
    [],
  );
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);
});

// Where the header scrolls with the cells, those on show at the end are perceived by records of the grid at rest; a
// table that builds its columns anew in their order also has those shown once it is scrolled sideways perceived at the
// offsets that show them.
const columns = (count) => Array.from({ length: count }, (_, index) => `Column ${index}`);
for (const [name, location, isLibraryPage, shown, isSweptShown] of [
  ["a table that builds its cells anew at each scroll", overscanColumns, false, columns(5), true],
  ["a grid that renders its header cells for the columns in view", "/ag-grid.html", true, columns(6), false],
]) {
  test(`the header cells on show of ${name} are perceived at rest`, async (t) => {
    const rig = await openPage(t, location);
    if (isLibraryPage) await rig.page.waitForFunction(isReady);
    assert.equal((await rig.run([done()])).ok, true);
    const { elements } = rig.service.received("decide")[0].perception;

    const headers = elements.filter(({ attrs }) => attrs?.role === "columnheader");
    const atRest = headers.filter(({ discoveryContainerSelector }) => !discoveryContainerSelector);
    assert.deepEqual(atRest.map(({ text }) => text).sort(), shown.sort());
    if (isSweptShown) assert.ok(headers.some(({ discoveryContainerScrollLeft }) => discoveryContainerScrollLeft > 0));
    assert.ok(headers.every(({ path }) => path.startsWith("html[1]>html[1]>body[1]>")));
  });
}

// A page that makes elements anew in their places as the window scrolls: each position of the scan finds a new node
// there, while the one found before is gone, and a counter reads otherwise once the scroll has loaded more. What is on
// show is perceived once, by a record of the live node, and the snapshot's node at the record's path is that element
// as the record saw it.
const remounted = `<body><script src="/remounted-on-scroll.js"></script>
  <script>mountRemountedOnScroll(document.body)</script>`;

test("an element that the page makes anew in its place as the window scrolls is perceived once, as it is", async (t) => {
  const rig = await openPage(t, remounted);
  assert.equal((await rig.run([done()])).ok, true);
  const { perception } = rig.service.received("decide")[0];
  const { elements } = perception;
  const { snapshot } = perception.browserSignals;

  // The scan went down the page, into the sections that its first scroll loaded.
  assert.ok(elements.some(({ text, discoveryScrollY }) => text === "Read 12" && discoveryScrollY > 0));
  const remade = /^(Home|Search|Account|Loaded \d+ sections)$/;
  const texts = elements.filter(({ text }) => remade.test(text)).map(({ text }) => text);
  assert.deepEqual(texts.sort(), ["Account", "Home", "Loaded 18 sections", "Loaded 18 sections", "Search"]);
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);

  const joined = elements
    .filter(({ text }) => remade.test(text))
    .map(({ path, text, x, y }) => {
      const node = snapshot.nodes[snapshot.pathToKey[path]];
      return { path, record: [text, x, y], node: [node.textContent, Math.round(node.rect.x), Math.round(node.rect.y)] };
    });
  assert.deepEqual(
    joined.map(({ node }) => node),
    joined.map(({ record }) => record),
    JSON.stringify(joined),
  );
});

// A list that keeps the range of lines it has drawn while those in view lie within it, and else draws anew around them,
// gives its elements other lines as it scrolls, and drops those beyond the range it draws: each line is perceived at an
// offset that shows it, by the element that showed it there, also one that the list has given another line and dropped
// since, and what is on show is perceived where the list rests.
const drawnRange = `<h1>Lines</h1><div id="list"></div><script src="/drawn-range-list.js"></script>
  <script>mountDrawnRangeList(list)</script>`;

test("the records of a list whose elements show the lines by the way it got to them hold once it has been scrolled elsewhere and back", async (t) => {
  const rig = await openPage(t, drawnRange);
  assert.equal((await rig.run([done()])).ok, true);
  const { elements } = rig.service.received("decide")[0].perception;
  const lines = elements.filter(({ text }) => /^Line \d+$/.test(text));
  const texts = lines.map(({ text }) => text);
  assert.ok(texts.includes("Line 0") && texts.includes("Line 9"), `the lines perceived: ${texts}`);
  // Each line, also one that the list has dropped since, is perceived at an offset that shows it: lines of 30 px in a
  // list 300 px high.
  const shownAt = ({ text, discoveryContainerScrollTop: offset = 0 }) => {
    const top = Number(text.slice(5)) * 30 - offset;
    return top >= -30 && top <= 300;
  };
  const misplaced = lines.filter((line) => !shownAt(line));
  assert.deepEqual(
    misplaced.map(({ text, discoveryContainerScrollTop }) => `${text} at ${discoveryContainerScrollTop}`),
    [],
  );

  // As the scan left it, and as a user might leave it: scrolled to its end and back, each in one move.
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);
  for (const top of [12000, 0]) {
    await rig.page.evaluate((to) => (document.getElementById("list").scrollTop = to), top);
    await rig.page.waitForTimeout(200);
  }
  assert.deepEqual(await checkPerceivedRecords(rig.page, elements), []);
});
