import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { useBrowser } from "../support.js";
import { BODY, capture } from "./support.js";

const browser = useBrowser();
const VIRTUAL_LIST = readFileSync(new URL("../../../harness/sites/pages/virtual-list.js", import.meta.url), "utf8");

function openList(t, options) {
  const mount = `mountVirtualList(list, ${JSON.stringify(options)})`;
  return browser.open(
    t,
    `<body style="margin: 0; height: 3000px"><div id="list" style="scroll-behavior: smooth"></div><input><script>${VIRTUAL_LIST}; ${mount}</script>`,
  );
}

const SPACER_LIST = readFileSync(new URL("../../../harness/sites/pages/spacer-list.js", import.meta.url), "utf8");

function openSpacerList(t, options) {
  const mount = `mountSpacerList(list, ${JSON.stringify(options)})`;
  return browser.open(t, `<body style="margin: 0"><div id="list"></div><script>${SPACER_LIST}; ${mount}</script>`);
}

const rows = (count) => Array.from({ length: count }, (_, index) => `Row ${index}`);
const messages = ({ warnings }) => warnings.map(({ message }) => message).join();

test("every row is read once, and the scroll positions and the focus are put back", async (t) => {
  const page = await openList(t, { count: 40, scrollTop: 450 });
  await page.focus("input");
  await page.evaluate(() => {
    window.scrollTo(0, 120);
    window.visited = [];
    document.getElementById("list").addEventListener("scroll", ({ isTrusted, target }) => {
      if (isTrusted) return;
      window.visited.push(target.scrollTop);
      window.scrollBy(0, 10);
      document.activeElement.blur();
    });
  });

  const { texts, unit, warnings, virtualOrderDeferred } = await capture(page);

  assert.deepEqual(texts.toSorted(), rows(40).toSorted());
  assert.deepEqual([warnings, virtualOrderDeferred], [[], true]);
  assert.deepEqual(await page.evaluate(() => [window.visited, window.scrollY, document.activeElement.tagName]), [
    [150, 0, 300, 600, 900, 1200, 1500, 1700, 450],
    120,
    "INPUT",
  ]);
  assert.equal(unit("Row 9").domPath, `${BODY}/div[1]/div[1]/div[1]/h3[1]`);
  const key = [`${BODY}/div[1]`, "div", ["data-index=39"], 1950, 0, "1950px", "", "none"];
  const path = `${BODY}/div[1]/#virtual-item[${encodeURIComponent(JSON.stringify(key))}]/h3[1]`;
  assert.deepEqual([unit("Row 39").domPath, unit("Row 39").headingPath, unit("Row 39").rect.top], [path, path, 1950]);
});

test("a list whose rows are components, their texts in their own shadow roots, is swept", async (t) => {
  for (const components of ["open", "closed"]) {
    const { texts, units, warnings, virtualOrderDeferred } = await capture(
      await openList(t, { count: 40, components }),
    );

    assert.deepEqual(texts.toSorted(), rows(40).toSorted(), components);
    assert.deepEqual([warnings, virtualOrderDeferred], [[], true], components);
    const row = units.find(({ sourceText }) => sourceText === "Row 39");
    assert.match(row.domPath, /\/#virtual-item\[[^\]]+\]\/#shadow-root\[1\]\/h3\[1\]$/, components);
  }
});

test("a list is swept where it scrolls down, whatever it does across, as the walk has read its overflow", async (t) => {
  // The walk reads the overflow of every box that holds a text; the sweep takes the vertical part of what it read.
  for (const [overflowX, overflowY, read] of [
    ["hidden", "auto", rows(40)],
    ["auto", "hidden", rows(6)],
  ]) {
    const page = await openList(t, { count: 40 });
    const overflow = { overflowX, overflowY };
    await page.evaluate((style) => Object.assign(document.getElementById("list").style, style), overflow);

    const { texts, warnings, virtualOrderDeferred } = await capture(page);

    assert.deepEqual(texts.toSorted(), read.toSorted(), `${overflowX} ${overflowY}`);
    assert.deepEqual([warnings, virtualOrderDeferred], [[], read.length === 40]);
  }
});

test("a list too long for the sweep gives its first 64 windows and a warning", async (t) => {
  const { texts, warnings } = await capture(await openList(t, { count: 100_000, height: 50 }));

  assert.deepEqual(texts, rows(65));
  assert.deepEqual(warnings, [
    {
      code: "virtual_scroll_incomplete",
      message: "A virtualized scroll region exceeded the 64-window capture bound.",
      path: `${BODY}/div[1]`,
      cause: "unmounted-content",
    },
  ]);
});

test("a budget that runs out before or during the sweep is reported", async (t) => {
  const lists = [
    [(t) => openList(t, { count: 40, scrollTop: 50 }), 10, 60],
    [(t) => openSpacerList(t, { count: 40, scrollTop: 50 }), 10, 150],
  ];
  for (const [open, before, within] of lists) {
    const page = await open(t);

    assert.match(messages(await capture(page, before)), /^Virtualized content could not be accumulated after[^,]*$/);
    assert.match(messages(await capture(page, within)), /^A virtualized scroll region was only partially[^,]*$/);
    assert.equal(await page.evaluate(() => document.getElementById("list").scrollTop), 50);
  }
});

test("a scrolled region that reveals nothing is reported, and a pane in normal flow is no region", async (t) => {
  const pane = (position) => `<div style="position: relative; height: 100px; overflow: auto">
    <div style="height: 300px"><p style="position: ${position}">only</p></div></div>
    <script>document.querySelector("div").scrollTop = 100</script>`;

  assert.match(messages(await capture(await browser.open(t, pane("absolute")))), /positioned below its first row/);
  const plain = await capture(await browser.open(t, pane("static")));
  assert.deepEqual([plain.warnings, plain.virtualOrderDeferred], [[], false]);
});

test("a list whose rows stay in normal flow between spacers is read whole, whatever the spacer", async (t) => {
  const spacers = ["elements", "padding", "margin", "transform", "wrapper", "viewport", "table", "grid"];
  const others = [
    { spacer: "padding", hiddenLabels: true },
    { spacer: "wrapper", reuse: true, deferred: true },
  ];
  for (const list of [...spacers.map((spacer) => ({ spacer })), ...others]) {
    const page = await openSpacerList(t, { count: 120, scrollTop: 600, ...list });
    const { texts, units, warnings, virtualOrderDeferred } = await capture(page);

    // Rows mounted at the start come first; where each row lies in the content tells their order.
    const label = JSON.stringify(list);
    const read = units.filter(({ sourceText }) => sourceText.startsWith("Row "));
    const inPlace = read.toSorted((a, b) => a.rect.top - b.rect.top || a.rect.left - b.rect.left);
    assert.deepEqual(
      inPlace.map(({ sourceText }) => sourceText),
      rows(120),
      label,
    );
    assert.deepEqual([warnings, virtualOrderDeferred], [[], true], label);
    assert.equal(await page.evaluate(() => document.getElementById("list").scrollTop), 600, label);
    const once = ["table", "grid"].includes(list.spacer) ? ["Name"] : list.hiddenLabels ? [", row 0", ", row 119"] : [];
    for (const text of once) assert.equal(texts.filter((each) => each === text).length, 1, `${label} ${text}`);
  }
});

test("a list whose rows stay in normal flow is read whole and in order, whatever lies around and among its rows", async (t) => {
  const group = (index) => [`Group ${index}`, ...rows(9 * index + 9).slice(9 * index)];
  const lists = [
    [{ footer: true }, rows(200)],
    [{ spacer: "table", footer: true }, rows(200)],
    [{ delay: 120 }, rows(200)],
    [{ estimated: true }, rows(200)],
    [{ spacer: "padding", estimated: true, reuse: true }, rows(200)],
    [{ count: 220, groups: 9 }, Array.from({ length: 22 }, (_, index) => group(index)).flat()],
  ];
  for (const [list, expected] of lists) {
    const page = await openSpacerList(t, { count: 200, ...list });
    const { texts, warnings, virtualOrderDeferred } = await capture(page);

    const label = JSON.stringify(list);
    assert.deepEqual(
      texts.filter((text) => /^(Row|Group) /.test(text)),
      expected,
      label,
    );
    assert.deepEqual([warnings, virtualOrderDeferred], [[], true], label);
    assert.equal(texts.filter((text) => text === "End of results").length, list.footer ? 1 : 0, label);
    assert.equal(await page.evaluate(() => document.getElementById("list").scrollTop), 0, label);
  }
});

test("the rows of a virtual table are read in their table, each once, at the row that it says it is", async (t) => {
  for (const rowIndexes of [true, false]) {
    const page = await openSpacerList(t, { count: 120, spacer: "table", scrollTop: 600, rowIndexes });
    const { units } = await capture(page);

    const read = units.filter(({ sourceText }) => sourceText.startsWith("Row "));
    const table = `${BODY}/div[1]/table[1]`;
    const context = ({ tableContext: { tablePath, columnIndex, columnHeaders } }) => [
      tablePath,
      columnIndex,
      columnHeaders.map(({ text, path }) => [text, path]),
    ];
    const name = [table, 0, [["Name", `${table}/thead[1]/tr[1]/th[1]`]]];
    assert.deepEqual(new Set(read.map((unit) => JSON.stringify(context(unit)))), new Set([JSON.stringify(name)]));
    if (!rowIndexes) continue;
    const indexOf = (text) => Number(text.slice("Row ".length)) + 1;
    assert.deepEqual(
      read.map(({ sourceText, tableContext }) => tableContext.rowIndex - indexOf(sourceText)),
      read.map(() => 0),
    );
    assert.equal(read.length, 120);
  }
});

test("positioned rows taller than the view, that position their parts, are read row by row", async (t) => {
  for (const cells of ["side", "stacked"]) {
    const { texts, warnings } = await capture(await openList(t, { count: 40, rowHeight: 120, height: 100, cells }));

    assert.deepEqual(
      texts,
      rows(40).flatMap((row, index) => [row, `Value ${index}`]),
      cells,
    );
    assert.deepEqual(warnings, [], cells);
  }
});

test("a plain pane with blank room at an edge is not scrolled, and is no virtual region", async (t) => {
  const paragraphs = Array.from({ length: 200 }, (_, index) => `<p>Item ${index}</p>`).join("");
  const panes = [
    `<img style="display: block; width: 10px; height: 400px">${paragraphs}`,
    `<svg width="10" height="600"></svg>${paragraphs}<video style="height: 400px"></video>`,
  ];
  for (const content of panes) {
    const page = await browser.open(
      t,
      `<div id="pane" style="height: 300px; overflow-y: auto">${content}</div>
      <script>pane.addEventListener("scroll", () => (window.scrolled = (window.scrolled ?? 0) + 1))</script>`,
    );
    for (const charGuard of [120_000, 10]) {
      const { warnings, virtualOrderDeferred } = await capture(page, charGuard);

      assert.deepEqual([warnings, virtualOrderDeferred], [[], false], `${content.slice(0, 40)} ${charGuard}`);
    }
    assert.equal(await page.evaluate(() => window.scrolled ?? 0), 0, content.slice(0, 40));
  }
});

test("a virtual list that scrolling does not move, or that mounts no rows where it is scrolled to, is reported as unread", async (t) => {
  const stuck = () => {
    const list = document.getElementById("list");
    list.addEventListener("scroll", () => list.scrollTo({ top: 0, behavior: "instant" }));
  };
  const notMoved = "A virtualized scroll region did not move when scrolled, so its unmounted rows were not read.";
  const nothingMounted =
    "A virtualized scroll region mounted no rows within 200 ms of being scrolled, so its unmounted rows were not read.";
  const lists = [
    [(t) => openSpacerList(t, { count: 120 }), stuck, rows(13), notMoved],
    [(t) => openList(t, { count: 40 }), stuck, rows(6), notMoved],
    [(t) => openSpacerList(t, { count: 120, delay: 60_000 }), () => {}, rows(13), nothingMounted],
  ];
  for (const [open, setUp, mounted, message] of lists) {
    const page = await open(t);
    await page.evaluate(setUp);

    const { texts, warnings, virtualOrderDeferred } = await capture(page);

    assert.deepEqual([texts, virtualOrderDeferred], [mounted, true]);
    assert.deepEqual(warnings, [
      { code: "virtual_scroll_incomplete", message, path: `${BODY}/div[1]`, cause: "unmounted-content" },
    ]);
  }
});

const SLOTTED_GRID = readFileSync(new URL("../../../harness/sites/pages/slotted-grid.js", import.meta.url), "utf8");

function openGrid(t, mode, setUp = "") {
  return browser.open(
    t,
    `<body style="margin: 0"><slotted-grid columns="Name,Value" mode="${mode}"></slotted-grid><script>${SLOTTED_GRID};
       const grid = document.querySelector("slotted-grid");
       grid.setRows(Array.from({ length: 100 }, (_, index) => ["Row " + index, "Value " + index]));
       ${setUp}
     </script>`,
  );
}

for (const mode of ["open", "closed"]) {
  test(`a virtual grid in a ${mode} shadow root is swept, its rows under its headers and its host`, async (t) => {
    const page = await openGrid(t, mode);

    const { units, warnings, virtualOrderDeferred } = await capture(page);

    const host = `${BODY}/slotted-grid[1]`;
    const cells = units.filter(({ tableContext }) => tableContext?.rowIndex > 0);
    const read = cells.map(({ sourceText, tableContext, shadowPath }) => [
      sourceText,
      tableContext.columnHeaders[0].text,
      shadowPath,
    ]);
    const expected = rows(100).flatMap((row, index) => [
      [row, "Name", [host]],
      [`Value ${index}`, "Value", [host]],
    ]);
    assert.deepEqual(read.toSorted(), expected.toSorted());
    assert.deepEqual([warnings, virtualOrderDeferred], [[], true]);
    const swept = cells.find(({ sourceText }) => sourceText === "Row 99").containerPath;
    assert.ok(swept.startsWith(`${host}/#shadow-root[1]/div[1]/#virtual-item[`), swept);
  });
}

test("a virtual grid in a shadow root that scrolling does not move is reported as unread, by its path", async (t) => {
  const page = await openGrid(
    t,
    "open",
    `const scroller = grid.shadowRoot.querySelector(".scroller");
     scroller.addEventListener("scroll", () => scroller.scrollTo({ top: 0, behavior: "instant" }));`,
  );

  const { warnings } = await capture(page);

  const message = "A virtualized scroll region did not move when scrolled, so its unmounted rows were not read.";
  const path = `${BODY}/slotted-grid[1]/#shadow-root[1]/div[1]`;
  assert.deepEqual(warnings, [{ code: "virtual_scroll_incomplete", message, path, cause: "unmounted-content" }]);
});

test("rows alike, slotted into the rows of a list in a closed shadow root, are told apart by those rows", async (t) => {
  const page = await browser.open(
    t,
    `<body style="margin: 0"><x-list></x-list><script>
       const host = document.querySelector("x-list");
       const root = host.attachShadow({ mode: "closed" });
       root.innerHTML = '<div style="height: 300px; overflow-y: auto; overflow-anchor: none"><div></div><div></div><div></div></div>';
       const [above, rows, below] = root.firstChild.children;
       const cells = Array.from({ length: 100 }, () => Object.assign(document.createElement("p"), { textContent: "Same" }));
       for (const cell of cells) cell.style.cssText = "margin: 0; height: 30px";
       host.append(...cells);
       const render = () => {
         const first = Math.min(Math.floor(root.firstChild.scrollTop / 30), 88);
         above.style.height = first * 30 + "px";
         below.style.height = (88 - first) * 30 + "px";
         cells.forEach((cell) => cell.removeAttribute("slot"));
         rows.innerHTML = Array.from({ length: 12 }, (_, row) => {
           cells[first + row].slot = "row-" + row;
           return '<div style="display: contents" aria-rowindex="' + (first + row + 1) + '"><slot name="row-' + row + '"></slot></div>';
         }).join("");
       };
       root.firstChild.addEventListener("scroll", render);
       render();
     </script>`,
  );

  const { units, warnings, virtualOrderDeferred } = await capture(page);

  const shown = units.filter(({ sourceText, rendered }) => sourceText === "Same" && rendered);
  assert.deepEqual([shown.length, warnings, virtualOrderDeferred], [100, [], true]);
});

test("a scroll pane whose rows cannot be read is reported as unread, by its path", async (t) => {
  const page = await openSpacerList(t, { count: 120 });
  await page.evaluate(() => {
    const row = document.querySelector(".row");
    Object.defineProperty(row, "scrollHeight", {
      get() {
        throw new Error("unreadable");
      },
    });
  });

  const { warnings } = await capture(page);

  const message = "A scroll region could not be read, so any unmounted rows that it holds were not read.";
  assert.deepEqual(warnings, [
    { code: "virtual_scroll_incomplete", message, path: `${BODY}/div[1]`, cause: "unmounted-content" },
  ]);
});

const RECYCLING_LIST = readFileSync(new URL("../../../harness/sites/pages/recycling-list.js", import.meta.url), "utf8");

test("the rows that a sweep reads are given in the list's order, not in that of the elements that show them", async (t) => {
  // A ring of elements that stay in their order in the document as they show one row after another: whether the rows
  // say which they are, in a shadow root or not, and whether the list stands at its top or in its middle, where the
  // rows that the walk of the document read belong among those the sweep reads, before what follows the list.
  for (const [rowIndexes, shadow, scrollTop] of [
    [true, true, 0],
    [false, false, 0],
    [true, true, 900],
    [false, false, 900],
    [true, false, 900],
  ]) {
    const page = await browser.open(
      t,
      `<body style="margin: 0"><p>Before</p><div id="host"></div><p>After</p><script>${RECYCLING_LIST};
        const region = document.createElement("div");
        (${shadow} ? host.attachShadow({ mode: "closed" }) : host).append(region);
        mountRecyclingList(region, { count: 60, inPlace: true, rowIndexes: ${rowIndexes} });
        region.scrollTop = ${scrollTop};
        region.dispatchEvent(new Event("scroll"));
      </script>`,
    );
    const { units, frameSlots } = await capture(page);
    const label = `rowIndexes ${rowIndexes}, shadow ${shadow}, scrollTop ${scrollTop}`;
    const texts = units.map(({ sourceText }) => sourceText).filter((text) => text.trim());
    assert.deepEqual(texts, ["Before", ...rows(60), "After"], label);
    const orders = [...units, ...frameSlots].map(({ order }) => order).toSorted((a, b) => a - b);
    assert.deepEqual(orders, [...orders.keys()], label);
    assert.deepEqual(
      units.map(({ order }) => order),
      orders.slice(0, units.length),
      label,
    );
  }
});

test("the rows of a list component in the scroller below it are read each once, in the list's order", async (t) => {
  // The scroller is a plain element of the page, and the rows stand in the shadow root of a component within it, open
  // or closed: the sweep tells them apart there as it does in the scroller itself, wherever the scroller rests and
  // whichever elements show which rows.
  for (const [ringRoot, scrollTop, options] of [
    ["open", 0, {}],
    ["closed", 0, {}],
    ["open", 900, { dealsOnJump: true, shiftsOnJump: true }],
    ["closed", 900, { inPlace: true, rowIndexes: true }],
    ["closed", 900, { inPlace: true }],
  ]) {
    const mount = JSON.stringify({ count: 60, ringRoot, ...options });
    const page = await browser.open(
      t,
      `<body style="margin: 0"><p>Before</p><main id="region"></main><p>After</p><script>${RECYCLING_LIST};
        mountRecyclingList(region, ${mount});
        region.scrollTop = ${scrollTop};
        region.dispatchEvent(new Event("scroll"));
      </script>`,
    );
    const answer = await capture(page);
    const label = `${mount}, scrollTop ${scrollTop}`;
    assert.deepEqual(answer.texts, ["Before", ...rows(60), "After"], label);
    assert.deepEqual(answer.warnings, [], label);
    const paths = answer.units.map(({ domPath }) => domPath);
    assert.equal(new Set(paths).size, paths.length, label);
    // Each row, read where the list rested or by the sweep, is told as one within the component's shadow root.
    const host = `${BODY}/main[1]/ring-list[1]`;
    for (const text of rows(60)) assert.deepEqual(answer.unit(text).shadowPath, [host], `${label}: ${text}`);
  }
});

test("a list component that scrolls its own shadow root is swept, its rows each once and in order", async (t) => {
  // The component is the scroller, and has no children of its own: all that it scrolls stands in its shadow root.
  for (const [mode, scrollTop] of [
    ["open", 0],
    ["closed", 900],
  ]) {
    const page = await browser.open(
      t,
      `<body style="margin: 0"><p>Before</p><row-pane id="pane"></row-pane><p>After</p><script>
        pane.style.cssText = "display: block; height: 300px; overflow-y: auto";
        const content = pane.attachShadow({ mode: "${mode}" }).appendChild(document.createElement("div"));
        content.style.cssText = "position: relative; height: 1800px";
        const render = () => {
          const first = Math.max(0, Math.floor(pane.scrollTop / 30) - 2);
          const shown = Array.from({ length: Math.min(60 - first, 14) }, (_, at) => {
            const row = document.createElement("div");
            row.textContent = "Row " + (first + at);
            row.style.cssText = "position: absolute; height: 30px; top: " + (first + at) * 30 + "px";
            return row;
          });
          content.replaceChildren(...shown.reverse());
        };
        pane.addEventListener("scroll", render);
        pane.scrollTop = ${scrollTop};
        render();
      </script>`,
    );
    const answer = await capture(page);
    assert.deepEqual(answer.texts, ["Before", ...rows(60), "After"], `${mode}, scrollTop ${scrollTop}`);
    assert.deepEqual(answer.warnings, [], `${mode}, scrollTop ${scrollTop}`);
  }
});

test("rows in normal flow between spacers in a component's shadow root below the scroller are read whole", async (t) => {
  for (const [mode, scrollTop] of [
    ["open", 0],
    ["closed", 900],
  ]) {
    const page = await browser.open(
      t,
      `<body style="margin: 0"><p>Before</p><div id="pane" style="height: 300px; overflow-y: auto"><flow-list></flow-list></div><p>After</p><script>
        const root = document.querySelector("flow-list").attachShadow({ mode: "${mode}" });
        const spacer = (rows) => Object.assign(document.createElement("div"), { style: "height: " + rows * 30 + "px" });
        const render = () => {
          const first = Math.max(0, Math.floor(pane.scrollTop / 30) - 2);
          const last = Math.min(60, first + 14);
          const shown = Array.from({ length: last - first }, (_, at) =>
            Object.assign(document.createElement("div"), { textContent: "Row " + (first + at), style: "height: 30px" }),
          );
          root.replaceChildren(spacer(first), ...shown, spacer(60 - last));
        };
        pane.addEventListener("scroll", render);
        render();
        pane.scrollTop = ${scrollTop};
        render();
      </script>`,
    );
    const answer = await capture(page);
    assert.deepEqual(answer.texts, ["Before", ...rows(60), "After"], `${mode}, scrollTop ${scrollTop}`);
    assert.deepEqual(answer.warnings, [], `${mode}, scrollTop ${scrollTop}`);
  }
});

test("a frame in a row of a swept list is given in its row's place", async (t) => {
  // Each element of the ring holds a frame besides its row's text and control, so that every row shows one, those
  // that the walk of the document read and those that the sweep read, whether the list stands at its top or not.
  for (const scrollTop of [0, 900]) {
    const page = await browser.open(
      t,
      `<body style="margin: 0"><p>Before</p><div id="list"></div><p>After</p><script>${RECYCLING_LIST};
        mountRecyclingList(list, { count: 40, inPlace: true, rowIndexes: true, control: "Open" });
        for (const row of list.querySelectorAll(".row")) {
          const frame = row.appendChild(document.createElement("iframe"));
          frame.style.cssText = "width: 40px; height: 20px";
        }
        list.scrollTop = ${scrollTop};
        list.dispatchEvent(new Event("scroll"));
      </script>`,
    );
    const { units, frameSlots } = await capture(page);
    const items = [...units, ...frameSlots].toSorted((a, b) => a.order - b.order);
    const read = items
      .map((item) => (item.frameUrl === undefined ? item.sourceText : "frame"))
      .filter((text) => text.trim());
    const row = (index) => [`Row ${index}`, "Open", "frame"];
    assert.deepEqual(
      read,
      ["Before", ...rows(40).flatMap((_, index) => row(index)), "After"],
      `scrollTop ${scrollTop}`,
    );
    assert.deepEqual(
      frameSlots.map(({ order }) => order),
      frameSlots.map(({ order }) => order).toSorted((a, b) => a - b),
    );
  }
});

/**
 * A virtual table as table libraries build it: a head and a foot held in view by `position: sticky` inside the scroller,
 * and body rows placed by a transform, with `index` (an attribute name, or null) naming each one's place: on the row
 * itself, on an element that shows the row as its contents (`indexOn` "wrapper"), or on an element within the row
 * (`indexOn` "cell"), in the row's own shadow root (a row that is a div) when `shadowCells` is set. A loading row
 * without an index may follow the rows. With `reversed` the rows are placed from the last up, so that only their
 * indexes tell their order. With `layout` "bare", the head, the body and the foot lie in the scroller itself; with
 * "cells", the table is a grid whose head cells are sticky each. With `shadow`, the scroller lies in a closed shadow
 * root. With `toolbar`, a bar fixed to the top of the window comes first in the scroller.
 */
function stickyTable({
  index,
  indexOn = "row",
  base = 0,
  shadowCells = false,
  loading = false,
  reversed,
  layout = "table",
  shadow,
  toolbar,
  scrollTop,
}) {
  const pinned = "position: sticky; top: 0; background: #fff; z-index: 1";
  const span = layout === "cells" ? "grid-column: 1 / -1; " : "";
  const heads = {
    table: `<thead style="display: grid; ${pinned}">
      <tr style="display: flex"><th style="width: 200px">Name</th><th style="width: 100px">Age</th></tr></thead>`,
    bare: `<div style="${pinned}"><span>Name</span> <span>Age</span></div>`,
    cells: `<thead style="display: contents"><tr style="display: contents">
      <th style="${pinned}">Name</th><th style="${pinned}">Age</th></tr></thead>`,
  };
  const section = (tag) => (layout === "bare" ? "div" : tag);
  const body = `<${section("tbody")} id="body" style="${span}display: grid; position: relative; height: 3030px"></${section("tbody")}>`;
  const foot =
    layout === "bare"
      ? `<div style="position: sticky; bottom: 0; background: #fff">Total</div>`
      : `<tfoot style="${span}display: grid; position: sticky; bottom: 0; background: #fff"><tr><td>Total</td></tr></tfoot>`;
  const columns = layout === "cells" ? "; grid-template-columns: 200px 100px" : "";
  const content =
    layout === "bare"
      ? heads.bare + body + foot
      : `<table style="display: grid${columns}">${heads[layout]}${body}${foot}</table>`;
  const bar = toolbar ? `<div style="position: fixed; top: 0; right: 0">Filter</div>` : "";
  const scroller = `<div id="pane" style="height: 300px; overflow: auto">${bar}${content}</div>`;
  const held = shadow ? `<div id="host"></div><template id="parts">${scroller}</template>` : scroller;
  return `<body style="margin: 0"><p>Before</p>${held}<p>After</p><script>
    const root = ${Boolean(shadow)} ? host.attachShadow({ mode: "closed" }) : document;
    if (${Boolean(shadow)}) root.append(parts.content.cloneNode(true));
    const pane = root.getElementById("pane");
    const body = root.getElementById("body");
    const index = ${JSON.stringify(index)};
    const render = () => {
      const first = Math.max(0, Math.floor(pane.scrollTop / 30) - 2);
      const rows = [];
      for (let at = first; at < Math.min(100, first + 14); at++) {
        const i = ${Boolean(reversed)} ? 99 - at : at;
        const tr = document.createElement(${shadowCells} ? "div" : "tr");
        tr.style.cssText = "display: flex; position: absolute; width: 100%; transform: translateY(" + at * 30 + "px)";
        const cell = ${shadowCells} ? "span" : "td";
        const cells = [["Person " + i, 200], [20 + i, 100]]
          .map(([text, width]) => "<" + cell + " style='display: block; width: " + width + "px'>" + text + "</" + cell + ">")
          .join("");
        const holder = ${shadowCells} ? tr.attachShadow({ mode: "closed" }) : tr;
        holder.innerHTML = ${JSON.stringify(indexOn)} === "cell" && index
          ? "<div style='display: flex' " + index + "=" + (i + ${base}) + ">" + cells + "</div>"
          : cells;
        if (${JSON.stringify(indexOn)} === "row" && index) tr.setAttribute(index, i + ${base});
        const wrapper = ${JSON.stringify(indexOn)} === "wrapper" && document.createElement("div");
        if (wrapper) {
          wrapper.style.display = "contents";
          wrapper.setAttribute(index, i + ${base});
          wrapper.append(tr);
        }
        rows.push(wrapper || tr);
      }
      if (${loading} && first + 14 >= 100) {
        const tr = document.createElement("tr");
        tr.style.cssText = "position: absolute; width: 100%; transform: translateY(3000px)";
        tr.innerHTML = "<td>Loading</td>";
        rows.push(tr);
      }
      body.replaceChildren(...rows);
    };
    pane.addEventListener("scroll", render);
    pane.scrollTop = ${scrollTop};
    render();
  </script>`;
}

test("the rows of a virtual table are given under its sticky head and above its sticky foot, wherever it stands", async (t) => {
  // Rows with or without an index of their own, or within them, and rows without one among those with one: the head
  // and the foot lie where the table holds them, however far it is scrolled when they are read.
  const people = Array.from({ length: 100 }, (_, i) => `Person ${i}`);
  for (const options of [
    { index: "data-index", scrollTop: 0 },
    { index: "data-index", scrollTop: 1200 },
    { index: null, scrollTop: 1200 },
    { index: "data-index", layout: "bare", scrollTop: 1500 },
    { index: "data-index", layout: "cells", scrollTop: 1500 },
    { index: "data-index", layout: "bare", shadow: true, scrollTop: 1500 },
    { index: "data-index", toolbar: true, scrollTop: 1200 },
    { index: "data-index", indexOn: "wrapper", reversed: true, scrollTop: 600 },
    { index: "aria-rowindex", base: 2, loading: true, reversed: true, scrollTop: 1200 },
    { index: "aria-rowindex", base: 2, indexOn: "cell", shadowCells: true, reversed: true, scrollTop: 2700 },
  ]) {
    const { units } = await capture(await browser.open(t, stickyTable(options)));
    const texts = units
      .map(({ sourceText }) => sourceText.trim())
      .filter((text) => /^(Filter|Name|Age|Person \d+|Total|Loading|Before|After)$/.test(text));
    const expected = [
      "Before",
      ...(options.toolbar ? ["Filter"] : []),
      "Name",
      "Age",
      ...people,
      ...(options.loading ? ["Loading"] : []),
      "Total",
      "After",
    ];
    assert.deepEqual(texts, expected, JSON.stringify(options));
  }
});

test("a table whose rows stay in normal flow between spacer rows keeps its sticky head above them, wherever it stands", async (t) => {
  // The table declares its columns before its head: they stand beside its rows, not above the head.
  for (const scrollTop of [0, 1200]) {
    const page = await browser.open(
      t,
      `<body style="margin: 0"><p>Before</p><div id="pane" style="height: 300px; overflow: auto">
        <table><caption>People</caption><colgroup><col><col></colgroup>
        <thead style="position: sticky; top: 0; background: #fff"><tr><th>Name</th><th>Age</th></tr></thead>
        <tbody id="body"></tbody></table></div><p>After</p><script>
        const render = () => {
          const first = Math.max(0, Math.floor(pane.scrollTop / 30) - 2);
          const last = Math.min(100, first + 14);
          const spacer = (rows) => "<tr style='height: " + rows * 30 + "px'><td></td></tr>";
          const rows = [spacer(first)];
          for (let i = first; i < last; i++) {
            rows.push("<tr style='height: 30px'><td>Person " + i + "</td><td>" + (20 + i) + "</td></tr>");
          }
          body.innerHTML = rows.join("") + spacer(100 - last);
        };
        pane.addEventListener("scroll", render);
        render();
        pane.scrollTop = ${scrollTop};
        render();
      </script>`,
    );
    const { units } = await capture(page);
    const texts = units
      .map(({ sourceText }) => sourceText.trim())
      .filter((text) => /^(People|Name|Age|Person \d+|Before|After)$/.test(text));
    const people = Array.from({ length: 100 }, (_, i) => `Person ${i}`);
    assert.deepEqual(texts, ["Before", "People", "Name", "Age", ...people, "After"], `scrollTop ${scrollTop}`);
  }
});

test("two lists in one swept region, each numbering its rows from the first, are given one after the other", async (t) => {
  for (const index of ["aria-rowindex", "data-index"]) {
    const list = (name) => {
      const rows = Array.from(
        { length: 20 },
        (_, i) => `<div ${index}="${i + 1}" style="position: absolute; top: ${i * 30}px">${name} ${i}</div>`,
      );
      return `<section style="position: relative; height: 600px">${rows.join("")}</section>`;
    };
    const page = await browser.open(
      t,
      `<body style="margin: 0"><div style="height: 300px; overflow: auto">${list("Fruit")}${list("Herb")}</div>`,
    );
    const { texts } = await capture(page);
    const names = (name) => Array.from({ length: 20 }, (_, i) => `${name} ${i}`);
    assert.deepEqual(texts, [...names("Fruit"), ...names("Herb")], index);
  }
});

const WINDOW_LIST = readFileSync(new URL("../../../harness/sites/pages/window-list.js", import.meta.url), "utf8");

/** A list of `count` rows that the window virtualises, between a heading and a closing line. */
function openWindowList(t, count) {
  return browser.open(
    t,
    `<body style="margin: 0"><h1>Team</h1><div id="list"></div><p>End of the list</p>
    <script>${WINDOW_LIST}; mountWindowList(list, { count: ${count} })</script>`,
  );
}

const rowTexts = (texts) => texts.filter((text) => /^Row \d+/.test(text)).map((text) => text.trim());

test("a list that the window virtualises is swept through the window, each row once and in order", async (t) => {
  const page = await openWindowList(t, 300);
  await page.evaluate(() => {
    window.scrollTo(0, 2000);
    window.visited = [];
    window.addEventListener("scroll", () => window.visited.push(window.scrollY));
  });

  const { texts, warnings, virtualOrderDeferred } = await capture(page);

  assert.deepEqual(rowTexts(texts), rows(300));
  assert.deepEqual([texts[0], texts.at(-1)], ["Team", "End of the list"]);
  assert.deepEqual([warnings, virtualOrderDeferred], [[], true]);
  const { visited, position } = await page.evaluate(() => ({ visited: window.visited, position: window.scrollY }));
  assert.ok(visited.some((top) => top > 10_000) && visited.some((top) => top < 100), `${visited}`);
  assert.equal(position, 2000);
});

test("a list that the window virtualises past the sweep's bound gives its first windows and a warning", async (t) => {
  const { texts, warnings } = await capture(await openWindowList(t, 5000));

  const read = rowTexts(texts);
  assert.deepEqual(read, rows(read.length));
  assert.ok(read.length > 500 && read.length < 5000, `${read.length} rows`);
  assert.deepEqual(warnings, [
    {
      code: "virtual_scroll_incomplete",
      message: "A virtualized scroll region exceeded the 64-window capture bound.",
      path: `${BODY}/div[1]/div[1]`,
      cause: "unmounted-content",
    },
  ]);
});

// Placed close together, the cards leave no blank room that could stand for rows; placed far apart, they do, and
// scrolling the window there shows that the block mounts no more.
for (const [spacing, scrolled] of [
  [50, false],
  [600, true],
]) {
  test(`a tall block whose placed rows are all mounted, ${spacing} px apart, is no region of the window`, async (t) => {
    const cards = Array.from(
      { length: 40 },
      (_, index) => `<p style="position: absolute; top: ${index * spacing}px; margin: 0">Card ${39 - index}</p>`,
    ).join("");
    const page = await browser.open(
      t,
      `<body style="margin: 0"><div style="position: relative; height: ${40 * spacing}px">${cards}</div>
      <script>window.addEventListener("scroll", () => (window.scrolled = true))</script>`,
    );

    const { texts, warnings, virtualOrderDeferred } = await capture(page);

    assert.deepEqual(
      texts,
      Array.from({ length: 40 }, (_, index) => `Card ${39 - index}`),
    );
    assert.deepEqual([warnings, virtualOrderDeferred], [[], false]);
    assert.deepEqual(await page.evaluate(() => [window.scrolled ?? false, window.scrollY]), [scrolled, 0]);
  });
}
