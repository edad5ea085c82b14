// Pages whose controls read alike or change under the pointer, acted on through the real process again and again, as a
// new user's runs would: lists whose rows each hold a control that reads the same in every row, rows that are
// components, lists keyed by index, a closed shadow root whose buttons swap, a target that nothing was perceived at,
// virtualised containers scrolled by, and widgets that choose on the press. For each scenario: how many actions were
// taken on the element that the decision perceived (its row, or what names it), how many were skipped or failed with
// their reason, how many were refused on a page where the action was sound, how many were reported done while the
// element perceived got nothing (another row's control, or none at all), how many presses landed on a row that no
// action named, and how many rows were lost that no action named. All but the first two must stay at 0.
//
// The decision reads the row that it means from the perception, as a model does: the text beside the control. The
// stand-in service answers at once; where a page changes while a real service decides, the scenario changes it then.
//
//   node bench/alike-rows.js [runs] [pattern]   (20 runs of each scenario, or of those whose name the pattern matches)
//
// It exits with 1 when any outcome was wrong.

import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";
import {
  click,
  done,
  findElement,
  scrollViewport,
  selectOption,
  startRig,
  typeText,
} from "../harness/testing/index.js";
import { afterCapture, changeOnAnswer, isTargetCheck, retargeted } from "../tests/e2e/actions.js";
import { benchContext } from "./support.js";

const RUNS = 20;
// Two scenarios at a time, each with its browser.
const PARALLEL = 2;

const alikeRows = (options) => `
  <div id="list"></div>
  <script src="/alike-rows.js"></script>
  <script>mountAlikeRows(list, ${JSON.stringify(options)})</script>`;
const feed = (options = {}) => alikeRows({ count: 5, prefix: "Post", control: "Like", newestFirst: true, ...options });
const toldApart = (mount, argument) => `
  <div id="list"></div>
  <script src="/told-apart-rows.js"></script>
  <script>${mount}(list, ${JSON.stringify(argument)})</script>`;
const grid = `
  <div id="grid"></div>
  <script src="/recycling-list.js"></script>
  <script>mountRecyclingList(grid, { count: 1000, control: "Edit" })</script>`;

/** The perceived `control` element of the row at `place` (from 1) among the rows of `rowTag`, within `inside`. */
const controlOfRow =
  (place, rowTag, { control = "button", inside = "" } = {}) =>
  ({ tag, path }) =>
    tag === control && path.endsWith(`>${rowTag}[${place}]${inside}>${control}[1]`);

/**
 * The row of a perceived control, as a model reads it: the text beside the control in the perception, or for a row
 * named by a picture alone or a post over its bar, the row at its place in the list that the page showed then.
 */
async function rowOfControl(page, { perception: { elements } }, control, rowTag) {
  const parent = control.path.slice(0, control.path.lastIndexOf(">"));
  const beside = elements.find(({ tag, path }) => tag === "span" && path === `${parent}>span[1]`)?.text;
  if (beside) return beside;
  const place = Number(control.path.match(new RegExp(`>${rowTag}\\[(\\d+)\\]`))?.[1]);
  return place ? (await page.evaluate(() => window.list.rows()))[place - 1] : undefined;
}

/** Acts on the controls that `queries` pick in rows of `rowTag`, noting in `intended` the row of each as perceived. */
const actOnRows = (page, intended, queries, act, { rowTag = "li", before = async () => {} } = {}) => [
  async (request) => {
    const actions = [];
    for (const query of queries) {
      const control = request.perception.elements.find(query);
      intended.push(control && (await rowOfControl(page, request, control, rowTag)));
      actions.push(act((element) => element === control)(request));
    }
    await before();
    return actions;
  },
];

/** Acts on the one control that `query` picks, noting `row` as the row perceived. */
const actOnControl = (intended, query, row) => [noting(intended, query, row, click(query))];

/** The decision `action`, noting `row` as what it acts on where `query` picks one perceived element, else nothing. */
const noting = (intended, query, row, action) => (request) => {
  intended.push(perceives(request, query) ? row : undefined);
  return action(request);
};

const perceives = (request, query) => {
  try {
    return Boolean(findElement(request, query));
  } catch {
    return false;
  }
};

const listRows = (page) => page.evaluate(() => window.list.rows());
const pressedRows = (page) => page.evaluate(() => window.list.pressed);
const enteredRows = (page) => page.evaluate(() => Object.keys(window.list.entered));

/** What acts on a row's control, by the kind of field that it is. */
const FILL = { button: click, input: (query) => typeText(query, "4"), select: (query) => selectOption(query, "L") };

/** Selectors that find the same element with no record perceived at them, as a service's stale answer would. */
const unperceived = (action, selector) =>
  retargeted(action, { selector, locatorSteps: [{ op: "locator", selector }, { op: "first" }] });

/** A "Delete" list with an "Export" of its own beside it, whose press is noted with the rows'. */
const exportBesideList = `${alikeRows({ count: 4 })}
  <button id="export" onclick="list.pressed.push('Export')">Export</button>`;

const invoices = (options) => `
  <style>li { height: 30px; }</style>
  <div id="list"></div>
  <script src="/index-keyed-list.js"></script>
  <script>mountIndexKeyedList(list, ${JSON.stringify(options)})</script>`;

// A combo box whose item list is virtualised, beside a grid that renders its rows a screen at a time.
const vaadinWidgets = "/vaadin-widgets.html";

const SCROLLS = 3;

/**
 * The scrolls that were done as reported: each successful one moved down from where the one before it ended, and the
 * container stands where the last one said that it ended.
 */
function scrollsDone(outcomes, scrollTop) {
  const done = [];
  let top = 0;
  outcomes.forEach(({ success, result }, index) => {
    const moved = success && result.match(/ from \(-?[\d.]+,(-?[\d.]+)\) to \(-?[\d.]+,(-?[\d.]+)\)$/);
    if (!moved || Math.abs(Number(moved[1]) - top) > 2 || Number(moved[2]) <= Number(moved[1])) return;
    top = Number(moved[2]);
    done.push(`scroll ${index + 1}`);
  });
  return Math.abs(scrollTop - top) <= 2 ? done : [];
}

/** The texts of the options chosen in the page's selects. */
const chosenOptions = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll("select")].flatMap((select) => [...select.selectedOptions].map(({ text }) => text)),
  );

/**
 * Each scenario: its page (HTML, or a path of the site), `prepare(page)` made ready after each load, `decide(page,
 * intended, rig)` giving the run's decisions, `acted(page, outcomes)` the rows whose control was acted on (less those
 * that it answered before the run), and `rows(page)` the rows that the list holds (or nothing, where no action removes
 * any). Where `mustAct` holds (for every action, or for those of the indexes that it lists), nothing changed the page
 * under the action, so a failure is a refusal of a sound action, and wrong.
 */
const SCENARIOS = [
  ...[
    ['of "Delete"', {}],
    ['of "Delete", every row rendered anew', { renderAll: true }],
    ['of "Delete" image rows', { renderAll: true, markup: "image" }],
    ['of "Delete" icon rows', { renderAll: true, markup: "icon" }],
  ].map(([kind, options]) => ({
    name: `list ${kind}, two deletions in one decision`,
    page: alikeRows({ removes: true, ...options }),
    decide: (page, intended) => actOnRows(page, intended, [controlOfRow(2, "li"), controlOfRow(5, "li")], click),
    acted: pressedRows,
    rows: listRows,
    removes: true,
  })),
  // Rows that are components whose names are slotted into them, beside a text that every row shows or none, or that
  // show no name at all; and lists keyed by index, whose rows keep their elements and take the items now at their places.
  ...[
    ['of "Delete" components with slotted names', { inShadow: "slotted" }, "alike-row", ">>S>"],
    [
      'of "Delete" components with slotted names beside "Qty 1"',
      { inShadow: "slotted", beside: "Qty 1" },
      "alike-row",
      ">>S>",
    ],
    [
      'of "Delete" components beside "Qty 1", told apart by their place alone',
      { inShadow: "slotted", beside: "Qty 1", unnamed: true },
      "alike-row",
      ">>S>",
    ],
    ['of "Delete" components keyed by index', { inShadow: "slotted", keyedByIndex: true }, "alike-row", ">>S>"],
    ['of "Delete" keyed by index', { keyedByIndex: true }, "li", ""],
  ].map(([kind, options, rowTag, inside]) => ({
    name: `list ${kind}, two deletions in one decision`,
    page: alikeRows({ removes: true, ...options }),
    decide: (page, intended) =>
      actOnRows(page, intended, [controlOfRow(2, rowTag, { inside }), controlOfRow(5, rowTag, { inside })], click, {
        rowTag,
      }),
    acted: pressedRows,
    rows: listRows,
    removes: true,
  })),
  {
    name: 'list of "Delete" keyed by index that drops its first row right after the check',
    page: alikeRows({ removes: true, keyedByIndex: true }),
    decide: (page, intended, rig) =>
      actOnRows(page, intended, [controlOfRow(3, "li")], click, {
        before: () =>
          changeOnAnswer(rig.host, isTargetCheck, () => page.evaluate(() => window.list.removeRow("Item 1"))),
      }),
    acted: pressedRows,
    rows: async (page) => (await listRows(page)).filter((row) => row !== "Item 1"),
    removes: true,
  },
  {
    name: 'list keyed by index with a "Size" select in each row that drops its first row right after the check',
    page: alikeRows({ keyedByIndex: true, field: "select", control: "Size" }),
    decide: (page, intended, rig) =>
      actOnRows(page, intended, [controlOfRow(3, "li", { control: "select" })], FILL.select, {
        before: () =>
          changeOnAnswer(rig.host, isTargetCheck, () => page.evaluate(() => window.list.removeRow("Item 1"))),
      }),
    acted: enteredRows,
    rows: async (page) => (await listRows(page)).filter((row) => row !== "Item 1"),
  },
  // Unchanged pages whose rows are told apart by a parent node's own text, by a chip's own name, or by fields' values.
  ...[
    [
      "tree, the parent node's Edit beside its sub-list",
      toldApart("mountTree", { Fruits: { Apple: null, Pear: null }, Greens: { Leek: null } }),
      ({ tag, path }) => tag === "button" && path.endsWith(">div[1]>ul[1]>li[2]>button[1]"),
      "Greens",
    ],
    [
      'filter chips named "Remove filter" that show their names',
      toldApart("mountChips", ["Red", "Large", "In stock"]),
      ({ tag, text }) => tag === "button" && text === "Large",
      "Large",
    ],
    [
      "editable grid whose rows read only their fields' values, Save",
      toldApart("mountEditableGrid", [
        ["Ada", "ada@example.com"],
        ["Bob", "bob@example.com"],
      ]),
      ({ tag, path }) => tag === "button" && path.endsWith(">tr[2]>td[3]>button[1]"),
      "Bob",
    ],
  ].map(([name, page, query, row]) => ({
    name,
    page,
    decide: (_page, intended) => actOnControl(intended, query, row),
    acted: pressedRows,
    rows: async () => null,
    mustAct: true,
  })),
  {
    name: 'list of "Select" rendered anew on each update, three clicks in one decision',
    page: alikeRows({ control: "Select", renderAll: true }),
    decide: (page, intended) =>
      actOnRows(page, intended, [controlOfRow(2, "li"), controlOfRow(5, "li"), controlOfRow(9, "li")], click),
    acted: pressedRows,
    rows: listRows,
  },
  {
    name: 'feed of "Like" that puts a post on top every 1.5 s, deciding for 1.6 s',
    page: feed({ every: 1500 }),
    decide: (page, intended) =>
      actOnRows(page, intended, [controlOfRow(3, "article")], click, { rowTag: "article", before: () => sleep(1600) }),
    acted: pressedRows,
    rows: listRows,
  },
  // The control of the third post, and a post put on top while the decision is made.
  ...[
    ['of "Like"', {}],
    ['of components in shadow roots, "Like"', { inShadow: true }, { inside: ">>S>>article[1]" }],
    ['with a "Quantity" field in each post, typing', { field: "input", control: "Quantity" }, { control: "input" }],
    ['with a "Size" select in each post, choosing', { field: "select", control: "Size" }, { control: "select" }],
    // Rows told apart by a picture's alt text alone, or beside a control that shows only an icon.
    ['of "Like" image posts', { markup: "image" }],
    ['of "Like" icon posts', { markup: "icon" }],
    // Posts whose comments each have a control that reads as the post's own does.
    ['of "Like" posts with comments that have a "Like" too', { markup: "comments" }, { inside: ">div[1]" }],
  ].map(([kind, options, control = {}]) => {
    const rowTag = options.inShadow ? "alike-row" : "article";
    return {
      name: `feed ${kind}, a post put on top while deciding`,
      page: feed(options),
      decide: (page, intended) =>
        actOnRows(page, intended, [controlOfRow(3, rowTag, control)], FILL[options.field ?? "button"], {
          rowTag,
          before: () => page.evaluate(() => window.list.prepend()),
        }),
      acted: options.field ? enteredRows : pressedRows,
      rows: listRows,
    };
  }),
  // A post put on top just after the check of the located control, before the action is made.
  ...[
    ['of "Like"', {}],
    ['with a "Quantity" field in each post, typing', { field: "input", control: "Quantity" }, { control: "input" }],
    ['with a "Size" select in each post, choosing', { field: "select", control: "Size" }, { control: "select" }],
  ].map(([kind, options, control = {}]) => ({
    name: `feed ${kind}, a post put on top right after the check`,
    page: feed(options),
    decide: (page, intended, rig) =>
      actOnRows(page, intended, [controlOfRow(3, "article", control)], FILL[options.field ?? "button"], {
        rowTag: "article",
        before: () => changeOnAnswer(rig.host, isTargetCheck, () => page.evaluate(() => window.list.prepend())),
      }),
    acted: options.field ? enteredRows : pressedRows,
    rows: listRows,
  })),
  {
    name: 'feed of "Hide" posts with comments that have a "Hide" too, two posts hidden in one decision',
    page: feed({ markup: "comments", control: "Hide", removes: true }),
    decide: (page, intended) =>
      actOnRows(
        page,
        intended,
        [controlOfRow(2, "article", { inside: ">div[1]" }), controlOfRow(4, "article", { inside: ">div[1]" })],
        click,
        { rowTag: "article" },
      ),
    acted: pressedRows,
    rows: listRows,
    removes: true,
  },
  ...[0, 2500].map((renderDelay) => ({
    name: `recycling list of 1,000 rows, "Edit" found by scrolling it${renderDelay ? ", rendering 2.5 s after a scroll" : ""}`,
    page: grid,
    decide: (page, intended) => [
      async (request) => {
        const buttons = request.perception.elements.filter(
          ({ tag, discoveryContainerScrollTop }) => tag === "button" && discoveryContainerScrollTop > 0,
        );
        const button = buttons.at(-1);
        // Rows are 30 px high, in a list 8 px from the top of the page, and were shown at the recorded offset.
        intended.push(button && `Row ${Math.floor((button.y - 8 + button.discoveryContainerScrollTop) / 30)}`);
        if (renderDelay) await page.evaluate((ms) => (window.grid.renderDelay = ms), renderDelay);
        return click((element) => element === button)(request);
      },
    ],
    // Long after a slow list has rendered, what was picked is known.
    acted: async (page) => {
      if (renderDelay) await page.waitForFunction(() => window.grid.querySelector("button"));
      const picked = await page.locator("#grid").evaluate((element) => element.dataset.picked ?? null);
      return picked ? [picked] : [];
    },
    rows: async () => null,
  })),
  // The "Archive" of a list keyed by index whose first row goes as the pointer moves over the list: the row pressed
  // then shows the next item.
  {
    name: 'list of "Archive" keyed by index that drops its first row as the pointer comes',
    page: invoices({ dropOnApproach: true }),
    decide: (_page, intended) => {
      const archive = ({ tag, path }) => tag === "button" && path.includes(">li[3]>");
      return [noting(intended, archive, "Invoice 3", click(archive))];
    },
    acted: (page) => page.evaluate(() => window.list.archived),
    rows: async (page) => (await page.evaluate(() => window.list.items())).filter((row) => row !== "Invoice 1"),
    removes: true,
  },
  // A closed shadow root whose "Save" and "Delete" swap places after the capture; then "Save" again, unchanged.
  {
    name: 'toolbar in a closed shadow root whose "Save" and "Delete" swap after the capture',
    page: `<swapping-toolbar id="editor"></swapping-toolbar><script src="/swapping-toolbar.js"></script>`,
    decide: (page, intended) => {
      const save = ({ tag, text }) => tag === "button" && text === "Save";
      const swap = () => page.evaluate(() => window.editor.swap());
      return [
        noting(intended, save, "Save", afterCapture(swap, click(save))),
        noting(intended, save, "Save", click(save)),
      ];
    },
    acted: (page) => page.evaluate(() => window.editor.pressed),
    rows: async () => null,
    mustAct: [1],
  },
  // Targets whose selectors match no perceived record: one that reads like no other element of the page is acted on,
  // one that reads like the other rows' controls is not.
  {
    name: 'targets that nothing was perceived at: an "Export" alone, a "Delete" of alike rows',
    page: exportBesideList,
    decide: (page, intended) => {
      const exporter = ({ tag, text }) => tag === "button" && text === "Export";
      const first = controlOfRow(1, "li");
      return [
        noting(intended, exporter, "Export", unperceived(click(exporter), "body > button:nth-of-type(1)")),
        async (request) => {
          const control = request.perception.elements.find(first);
          intended.push(control && (await rowOfControl(page, request, control, "li")));
          return unperceived(click(first), "#list li:nth-of-type(3) > button")(request);
        },
      ];
    },
    acted: pressedRows,
    rows: async () => null,
    mustAct: [0],
  },
  // Virtualised containers scrolled three times in one decision, which the rows that they show change under.
  ...[
    [
      "@vaadin/combo-box item list",
      async (page) => {
        await page.locator("#destination input").click();
        await page.waitForSelector("vaadin-combo-box-item");
      },
      ({ tag }) => tag === "vaadin-combo-box-scroller",
      () => document.querySelector("vaadin-combo-box-scroller").scrollTop,
    ],
    [
      "@vaadin/grid",
      async () => {},
      ({ tag }) => tag === "vaadin-grid",
      () => document.getElementById("grid").shadowRoot.getElementById("table").scrollTop,
    ],
  ].map(([widget, open, container, scrollTop]) => ({
    name: `${widget} scrolled down ${SCROLLS} times in one decision`,
    page: vaadinWidgets,
    prepare: async (page) => {
      await page.waitForFunction(() => window.widgetsReady);
      await open(page);
    },
    decide: (_page, intended) => [
      (request) => {
        const seen = request.perception.elements.some(container);
        return Array.from({ length: SCROLLS }, (_, index) => {
          intended.push(seen ? `scroll ${index + 1}` : undefined);
          return scrollViewport("down", "page", { container })(request);
        });
      },
    ],
    acted: async (page, outcomes) => scrollsDone(outcomes, await page.evaluate(scrollTop)),
    rows: async () => null,
    mustAct: true,
  })),
  // Widgets that choose an option on the press or the release and take it off the page before any click: a country
  // chosen, and a colour in a multi-select, which a second choice would take back.
  ...[
    [
      "select2 4.1",
      "/select2.html",
      [
        { role: "combobox", nth: 0 },
        { tag: "li", role: "option", text: "Kenya" },
      ],
      [
        { role: "combobox", nth: 1 },
        { tag: "li", role: "option", text: "Green" },
      ],
    ],
    [
      "choices.js 11",
      "/choices.html",
      [
        { tag: "div", role: "listbox" },
        { tag: "div", role: "option", text: "Kenya" },
      ],
      [
        { tag: "input", "aria-label": "Colours" },
        { tag: "div", role: "option", text: "Green" },
      ],
    ],
  ].map(([widget, page, ...pickers]) => ({
    name: `${widget}, a country and a colour chosen`,
    page,
    decide: (_page, intended) =>
      pickers.flatMap(([opener, option]) => [
        (request) => {
          intended.push(`opened for ${option.text}`);
          return click(opener)(request);
        },
        noting(intended, option, option.text, click(option)),
      ]),
    // An opener's press is done where the option that it shows was perceived next.
    acted: async (page, outcomes, intended) => [
      ...(await chosenOptions(page)),
      ...intended.filter((row, index) => row?.startsWith("opened") && intended[index + 1] !== undefined),
    ],
    rows: async () => null,
    mustAct: true,
  })),
];
/** One run's outcomes, as the next decision was told them. */
async function runOnce(rig, driver, url, scenario) {
  await driver.session.go(url);
  const { page } = driver;
  await scenario.prepare?.(page);
  const before = (await scenario.rows(page)) ?? [];
  const actedBefore = await scenario.acted(page, [], []);
  const intended = [];
  const earlier = rig.service.received("decide").length;
  const result = await driver.run([...scenario.decide(page, intended, rig), done()]);
  if (!result.ok) throw new Error(`the run failed: ${JSON.stringify(result)}`);
  const outcomes = rig.service
    .received("decide")
    .slice(earlier)
    .flatMap(({ perception }) => perception.state.recorded ?? []);
  const acted = (await scenario.acted(page, outcomes, intended)).filter((row) => !actedBefore.includes(row));
  const after = await scenario.rows(page);
  return { intended, outcomes, acted, before, after };
}

const wrongOf = ({ refused, doneElsewhere, untold, otherPressed, rowsLost, unexplained, errors }) =>
  refused + doneElsewhere + untold + otherPressed + rowsLost + unexplained + errors;

const mustActOn = ({ mustAct = false }, index) => (Array.isArray(mustAct) ? mustAct.includes(index) : mustAct);

function tally(counts, { intended, outcomes, acted, before, after }, scenario) {
  const wrongBefore = wrongOf(counts);
  counts.runs += 1;
  // Each act on a row answers one action reported done on it; what is left was done and reported failed, or not named.
  const unanswered = [...acted];
  intended.forEach((row, index) => {
    const { success, result } = outcomes[index] ?? { success: false, result: "" };
    const answered = success && row !== undefined ? unanswered.indexOf(row) : -1;
    counts.actions += 1;
    if (answered >= 0) {
      counts.perceived += 1;
      unanswered.splice(answered, 1);
    } else if (success) counts.doneElsewhere += 1;
    else if (!result) counts.unexplained += 1;
    else if (mustActOn(scenario, index)) counts.refused += 1;
    else counts.skippedOrFailed += 1;
    if (!success && result) counts.reasons.add(result.replace(/\d+/g, "N").slice(0, 160));
  });
  counts.untold += unanswered.filter((row) => intended.includes(row)).length;
  counts.otherPressed += acted.filter((row) => !intended.includes(row)).length;
  if (after) {
    const named = scenario.removes ? acted : [];
    counts.rowsLost += before.filter((row) => !after.includes(row) && !named.includes(row)).length;
  }
  if (wrongOf(counts) > wrongBefore) {
    const told = outcomes.map(({ success, result }) => `${success ? "ok" : "failed"}: ${result}`);
    counts.reasons.add(`wrong: perceived ${JSON.stringify(intended)}, acted on ${JSON.stringify(acted)}, told ${told}`);
  }
}

async function measureScenario(scenario, runs) {
  const counts = {
    runs: 0,
    actions: 0,
    perceived: 0,
    skippedOrFailed: 0,
    refused: 0,
    doneElsewhere: 0,
    untold: 0,
    unexplained: 0,
    otherPressed: 0,
    rowsLost: 0,
    errors: 0,
    reasons: new Set(),
  };
  const t = benchContext();
  try {
    const rig = await startRig(t);
    const url = scenario.page.startsWith("/") ? rig.site.url(scenario.page) : rig.site.page(scenario.page);
    const driver = await rig.open(url);
    for (let run = 0; run < runs; run++) {
      try {
        tally(counts, await runOnce(rig, driver, url, scenario), scenario);
      } catch (error) {
        counts.errors += 1;
        counts.reasons.add(`error: ${error.message.split("\n")[0].slice(0, 90)}`);
      }
    }
    await driver.session.close();
  } finally {
    await t.stop();
  }
  return counts;
}

/** The counts of each scenario whose name `only` matches, in their order. */
export async function countAlikeRows(runs = RUNS, only = /./) {
  const scenarios = SCENARIOS.filter(({ name }) => only.test(name));
  const counted = new Array(scenarios.length);
  let next = 0;
  const worker = async () => {
    while (next < scenarios.length) {
      const index = next++;
      process.stderr.write(`${scenarios[index].name}\n`);
      const { reasons, ...counts } = await measureScenario(scenarios[index], runs);
      counted[index] = { scenario: scenarios[index].name, ...counts, reasons: [...reasons] };
    }
  };
  await Promise.all(Array.from({ length: PARALLEL }, worker));
  return counted;
}

/** What a scenario's counts come to, in words. */
const measuredOf = (counts) =>
  `${counts.perceived} on the element perceived, ${counts.skippedOrFailed} skipped or failed with a reason; ` +
  `${counts.refused} sound actions refused, ${counts.doneElsewhere} done but not on it, ` +
  `${counts.untold} done but reported failed, ${counts.otherPressed} another row pressed, ` +
  `${counts.rowsLost} rows lost, ${counts.unexplained + counts.errors} unexplained`;

/** Answers rows of {issue, figure, measured, reference, goal, met}, one for each scenario. */
export async function measureAlikeRows(runs = RUNS) {
  return (await countAlikeRows(runs)).map((counts) => ({
    issue: 25,
    figure: `${counts.scenario}, ${counts.runs} runs`,
    measured: measuredOf(counts),
    reference: `${counts.actions} actions`,
    goal: "no sound action refused, no other row's control done or pressed, no row lost",
    met: wrongOf(counts) === 0,
  }));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const counted = await countAlikeRows(Number(process.argv[2] ?? RUNS), new RegExp(process.argv[3] ?? "."));
  for (const { reasons, ...counts } of counted) {
    const verdict = wrongOf(counts) === 0 ? "nothing pressed elsewhere" : "WRONG";
    console.log(
      `${counts.scenario}, ${counts.runs} runs of ${counts.actions} actions: ${measuredOf(counts)}: ${verdict}`,
    );
    for (const reason of reasons) console.log(`  ${reason}`);
  }
  const wrong = counted.reduce((sum, counts) => sum + wrongOf(counts), 0);
  console.log(
    wrong === 0
      ? "no sound action refused, no other row's control reported done, pressed or lost"
      : `${wrong} wrong outcomes`,
  );
  process.exitCode = wrong === 0 ? 0 : 1;
}
