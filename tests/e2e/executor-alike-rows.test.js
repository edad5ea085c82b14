// Controls that read alike in every row of a list ("Delete", "Like", "Edit"): the row acted on is the row perceived, or
// the action is skipped or fails and says why. Never is another row's control pressed and reported as done.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, drag, openPage, selectOption, typeText } from "../../harness/testing/index.js";
import {
  act,
  afterCapture,
  assertOutcomes,
  changeOnAnswer,
  checkRanOutOfTime,
  isTargetCheck,
  retargeted,
  retriedIfRanOut,
} from "./actions.js";

const rows = (options) => `
  <div id="list"></div>
  <script src="/alike-rows.js"></script>
  <script>mountAlikeRows(list, ${JSON.stringify(options)})</script>`;

const pressed = (page) => page.evaluate(() => window.list.pressed);

/** The perceived control, a `controlTag` element named `name` when that is given, of the row at `place` (from 1) among the rows of `tag`. */
const controlOfRow =
  (place, tag = "li", name = null, controlTag = "button") =>
  (element) =>
    element.tag === controlTag &&
    (!name || (element.text || element.attrs?.["aria-label"]) === name) &&
    element.path.includes(`>${tag}[${place}]>`);

const SKIPPED_AS_REPLACED =
  /^failed: Skipped: the page changed after earlier action\(s\) in this batch — its target was removed from the page \(or replaced by a different element\)\. The earlier actions did execute;/;

// Rows told apart by a text beside the control, by a text beside a group of controls, or by an image's alt text alone.
for (const { markup, renderAll } of [
  { markup: "plain", renderAll: false },
  { markup: "plain", renderAll: true },
  { markup: "actions", renderAll: false },
  { markup: "image", renderAll: true },
  { markup: "icon", renderAll: false },
]) {
  const rendering = renderAll ? "renders every row anew" : "removes only the row";
  test(`a decision to delete two ${markup} rows of a list that ${rendering} deletes the first and skips the second`, async (t) => {
    const rig = await openPage(t, rows({ removes: true, renderAll, markup }));

    const outcomes = await act(rig, [click(controlOfRow(2, "li", "Delete")), click(controlOfRow(5, "li", "Delete"))]);

    assertOutcomes(outcomes, [/^ok: Clicked "Delete" at /, SKIPPED_AS_REPLACED]);
    assert.deepEqual(await pressed(rig.page), ["Item 2"]);
    assert.equal(await rig.page.locator("li").count(), 9);
  });
}

/** The Delete of the row at `place` of a list below the fold, which the capture found with the window scrolled. */
const farDeleteOfRow = (place) => (request) => {
  const action = click(controlOfRow(place, "li", "Delete"))(request);
  assert.ok(action.target.discoveryScroll?.y > 0, "the capture found the row with the window scrolled");
  return action;
};

// Rows of a long page, below the fold, that read alike and are told apart by their order alone: the first Delete has
// the window put back where its row was found, and the second is still held to what was read of its row before the
// batch, with the window at rest.
for (const { rowsNamed, outcome, deleted } of [
  // Once the third row has gone, the fifth place holds the sixth row.
  { rowsNamed: [3, 5], outcome: SKIPPED_AS_REPLACED, deleted: [3] },
  { rowsNamed: [5, 3], outcome: /^ok: Clicked "Delete" at /, deleted: [5, 3] },
]) {
  test(`a decision to delete rows ${rowsNamed.join(" and ")} of a long page whose rows read alike deletes only rows perceived`, async (t) => {
    const rig = await openPage(t, "/far-alike-rows.html");

    const outcomes = await act(rig, rowsNamed.map(farDeleteOfRow));

    assertOutcomes(outcomes, [/^ok: Clicked "Delete" at /, outcome]);
    assert.deepEqual(await rig.page.evaluate(() => window.deleted), deleted);
  });
}

const sections = (named) => `
  <div id="list"></div>
  <script src="/sectioned-rows.js"></script>
  <script>mountSectionedRows(list, ${JSON.stringify(named)})</script>`;
const deleteAt = (section, row) => (element) =>
  element.tag === "button" && element.path.endsWith(`>section[${section}]>ul[1]>li[${row}]>button[1]`);

test("a decision to delete the two rows of a section deletes both, though the first row left reads its section's heading too", async (t) => {
  const rig = await openPage(t, sections({ A: ["Item 1", "Item 2"], B: ["Item 3", "Item 4"] }));

  const outcomes = await act(rig, [click(deleteAt(2, 2)), click(deleteAt(2, 1))]);

  assertOutcomes(outcomes, [/^ok: Clicked "Delete" at /, /^ok: Clicked "Delete" at /]);
  assert.deepEqual(await pressed(rig.page), ["Item 4", "Item 3"]);
});

// A list keyed by index gives each row element the item now at its place: once a row before it has gone, the element
// perceived for a row shows the next one, and the row perceived stands in the element before it.
for (const { rowsNamed, outcome, deleted } of [
  { rowsNamed: [2, 5], outcome: /^ok: Clicked "Delete" at /, deleted: ["Item 2", "Item 5"] },
  // The row of the second deletion is the first's, which is gone.
  { rowsNamed: [2, 2], outcome: SKIPPED_AS_REPLACED, deleted: ["Item 2"] },
]) {
  test(`a decision to delete rows ${rowsNamed.join(" and ")} of a list keyed by index deletes each row perceived that is still there`, async (t) => {
    const rig = await openPage(t, rows({ removes: true, keyedByIndex: true }));

    const outcomes = await act(rig, [click(controlOfRow(rowsNamed[0])), click(controlOfRow(rowsNamed[1]))]);

    assertOutcomes(outcomes, [/^ok: Clicked "Delete" at /, outcome]);
    assert.deepEqual(await pressed(rig.page), deleted);
  });
}

test("a decision whose second row now finds one of two rows that read alike skips it", async (t) => {
  const rig = await openPage(t, sections({ Groceries: ["Bread", "Milk", "Milk"] }));

  // Once "Bread" is gone, the second row is the other "Milk".
  const outcomes = await act(rig, [click(deleteAt(1, 1)), click(deleteAt(1, 2))]);

  assertOutcomes(outcomes, [/^ok: Clicked "Delete" at /, SKIPPED_AS_REPLACED]);
  assert.deepEqual(await pressed(rig.page), ["Bread"]);
  assert.equal(await rig.page.locator("li").count(), 2);
});

// A table whose cells read alike from row to row, edited twice in one decision: each edit renders its row again, which
// reads otherwise from then on, and the decision's next actions on that row are still the row's own. Where an edit gives
// the row's place to another task, as a table that keeps its sort order does, the next action is not taken there.
const editedRows = (options) => `
  <div id="table"></div>
  <script src="/edited-rows.js"></script>
  <script>mountEditedRows(table, ${JSON.stringify(options)})</script>`;
/** The perceived `tag` reading `text` in the row of "Task 3", the fourth. */
const ofTask3 = (tag, text) => (element) =>
  element.tag === tag && element.text === text && element.path.includes(">div[4]>");

for (const { rendering, table, outcomes, edits, pressed: opened } of [
  {
    rendering: "row",
    table: "puts a new row in the place of one edited",
    outcomes: [/^ok: Typed "Aaron\n" into "Owner 0"/, /^ok: Typed "7\n" into "1"/, /^ok: Clicked "Open" at /],
    edits: ["Task 3: owner = Aaron", "Task 3: effort = 7"],
    pressed: ["Task 3: Open"],
  },
  {
    rendering: "cells",
    table: "writes the cells of an edited row anew",
    outcomes: [/^ok: Typed "Aaron\n" into "Owner 0"/, /^ok: Typed "7\n" into "1"/, /^ok: Clicked "Open" at /],
    edits: ["Task 3: owner = Aaron", "Task 3: effort = 7"],
    pressed: ["Task 3: Open"],
  },
  {
    // Sorted by owner, "Task 3" is first, and its place holds "Task 1", whose effort reads "1" too.
    rendering: "sorted",
    table: "keeps its rows sorted by owner",
    outcomes: [
      /^ok: Typed "Aaron\n" into "Owner 0"/,
      /^failed: Skipped: .* — its target was removed from the page \(or replaced by a different element\)\. 1 more queued/,
      /^failed: Skipped: /,
    ],
    edits: ["Task 3: owner = Aaron"],
    pressed: [],
  },
]) {
  test(`a decision to edit two cells of a row and open it, in a table that ${table}, acts on that row alone`, async (t) => {
    const rig = await openPage(t, editedRows({ rendering }));

    const recorded = await act(rig, [
      typeText(ofTask3("span", "Owner 0"), "Aaron\n"),
      typeText(ofTask3("span", "1"), "7\n"),
      click(ofTask3("button", "Open")),
    ]);

    assertOutcomes(recorded, outcomes);
    assert.deepEqual(await rig.page.evaluate(() => [window.table.edits, window.table.pressed]), [edits, opened]);
  });
}

// A row that reads, outside the cell edited, as another row does outside its own cell at that place is told apart by
// nothing once the edit has gone: sorted by owner, the place of "Task 3" holds "Task 1", whose effort reads "1" too,
// and its "Open" is not pressed.
test("a decision to edit a cell of a row and open it, in a sorted table where another row reads the same beside that cell, opens no other task", async (t) => {
  const rig = await openPage(t, editedRows({ rendering: "sorted", columns: ["owner", "effort"] }));

  const recorded = await act(rig, [typeText(ofTask3("span", "Owner 0"), "Aaron\n"), click(ofTask3("button", "Open"))]);

  assertOutcomes(recorded, [/^ok: Typed "Aaron\n" into "Owner 0"/, SKIPPED_AS_REPLACED]);
  assert.deepEqual(await rig.page.evaluate(() => [window.table.edits, window.table.pressed]), [
    ["Task 3: owner = Aaron"],
    [],
  ]);
});

// A row that reads nothing but the cell edited is told apart by nothing once the edit has gone: the table that sorts by
// it has put "Task 2" in its place, and its "Open" is not pressed.
test("a decision to rename a task and open it, in a table of names alone that keeps them sorted, opens no other task", async (t) => {
  const rig = await openPage(t, editedRows({ rendering: "sorted", columns: ["title"] }));

  const recorded = await act(rig, [typeText(ofTask3("span", "Task 3"), "Aaron\n"), click(ofTask3("button", "Open"))]);

  assertOutcomes(recorded, [/^ok: Typed "Aaron\n" into "Task 3"/, SKIPPED_AS_REPLACED]);
  assert.deepEqual(await rig.page.evaluate(() => [window.table.edits, window.table.pressed]), [
    ["Task 3: title = Aaron"],
    [],
  ]);
});

// Rows that read nothing, or read alike, tell their "Edit"s apart by their order alone; a row that the page hides or
// shows again between the perception and the action keeps its place in the list, and so does each row after it. A row
// that reads otherwise ("Pinned") has no place among them, shown or not.
const unnamedRows = (beside, hiddenRow, pinnedRow) =>
  `<ul>${Array.from(
    { length: 6 },
    (_, i) =>
      `<li${i + 1 === hiddenRow ? ' style="display: none"' : ""}>` +
      `${i + 1 === pinnedRow ? "<span>Pinned</span>" : beside}` +
      `<button onclick="(window.edited ??= []).push(${i + 1})">Edit</button></li>`,
  ).join("")}</ul>`;
const setShown = (page, row, shown) =>
  page.evaluate(
    ([row, shown]) => (document.querySelectorAll("li")[row - 1].style.display = shown ? "" : "none"),
    [row, shown],
  );

for (const [rowsRead, beside] of [
  ["nothing", ""],
  ["alike", "<span>Item</span>"],
]) {
  for (const { change, hiddenRow = null, pinnedRow = null, row, shown, outcome, edited } of [
    { change: "a row above it is hidden", row: 1, shown: false, outcome: /^ok: Clicked "Edit" at /, edited: [4] },
    { change: "a row below it is hidden", row: 6, shown: false, outcome: /^ok: Clicked "Edit" at /, edited: [4] },
    {
      change: "a hidden row above it is shown",
      hiddenRow: 2,
      row: 2,
      shown: true,
      outcome: /^ok: Clicked/,
      edited: [4],
    },
    { change: "its own row is hidden", row: 4, shown: false, outcome: /^failed: /, edited: [] },
    {
      change: "a row above it that reads otherwise is hidden",
      pinnedRow: 2,
      row: 2,
      shown: false,
      outcome: /^ok: Clicked "Edit" at /,
      edited: [4],
    },
    {
      change: "a hidden row above it that reads otherwise is shown",
      hiddenRow: 2,
      pinnedRow: 2,
      row: 2,
      shown: true,
      outcome: /^ok: Clicked/,
      edited: [4],
    },
  ]) {
    test(`an Edit of rows that read ${rowsRead}, once ${change}, is pressed in the row perceived or not at all`, async (t) => {
      const rig = await openPage(t, unnamedRows(beside, hiddenRow, pinnedRow));

      const outcomes = await act(
        rig,
        afterCapture(() => setShown(rig.page, row, shown), click(controlOfRow(4))),
      );

      assertOutcomes(outcomes, [outcome]);
      assert.deepEqual(await rig.page.evaluate(() => window.edited ?? []), edited);
    });
  }
}

test("a list that renders every row anew on each update still gets each click on the row perceived", async (t) => {
  const rig = await openPage(t, rows({ control: "Select", renderAll: true }));

  const outcomes = await act(rig, [click(controlOfRow(2)), click(controlOfRow(5)), click(controlOfRow(9))]);

  assertOutcomes(outcomes, [/^ok: Clicked "Select" at /, /^ok: Clicked "Select" at /, /^ok: Clicked "Select" at /]);
  assert.deepEqual(await pressed(rig.page), ["Item 2", "Item 5", "Item 9"]);
});

const feed = (options = {}) => rows({ count: 5, prefix: "Post", control: "Like", newestFirst: true, ...options });

for (const markup of ["plain", "bar", "image", "icon"]) {
  test(`a Like chosen in a feed of ${markup} posts that put a post on top meanwhile is pressed on the post perceived`, async (t) => {
    const rig = await openPage(t, feed({ markup }));
    const prepend = () => rig.page.evaluate(() => window.list.prepend());

    // Newest first: the third post from the top is "Post 3".
    const outcomes = await act(rig, afterCapture(prepend, click(controlOfRow(3, "article", "Like"))));

    assertOutcomes(outcomes, [/^ok: Clicked "Like" at /]);
    assert.deepEqual(await pressed(rig.page), ["Post 3"]);
  });
}

// Posts whose comments have a Like of their own: the post's bar reads the same in every post, and so does a comment
// that every post has.
const POST_3 = ">article[3]>div[1]>button[1]";
const NICE_OF_POST_3 = ">article[3]>ul[1]>li[1]>button[1]";
for (const [control, path, noted] of [
  ["the Like of a post", POST_3, "Post 3"],
  ["the Like of a comment", NICE_OF_POST_3, "Post 3: Nice"],
]) {
  for (const [change, alter] of [
    ["stays as it was", async () => {}],
    ["puts a post on top meanwhile", (page) => page.evaluate(() => window.list.prepend())],
  ]) {
    test(`${control} chosen in a feed of posts with comments that ${change} is pressed there`, async (t) => {
      const rig = await openPage(t, feed({ markup: "comments" }));
      const chosen = (element) => element.tag === "button" && element.path.endsWith(path);

      const outcomes = await act(
        rig,
        afterCapture(() => alter(rig.page), click(chosen)),
      );

      assertOutcomes(outcomes, [/^ok: Clicked "Like" at /]);
      assert.deepEqual(await pressed(rig.page), [noted]);
    });
  }
}

test("a decision to hide two posts of a feed whose comments have a Hide too hides the first and skips the second", async (t) => {
  const rig = await openPage(t, feed({ markup: "comments", control: "Hide", removes: true }));
  const hideOf = (place) => (element) =>
    element.tag === "button" && element.path.endsWith(`>article[${place}]>div[1]>button[1]`);

  // Newest first: "Post 4" and "Post 2"; once "Post 4" is gone, the fourth post is "Post 1".
  const outcomes = await act(rig, [click(hideOf(2)), click(hideOf(4))]);

  assertOutcomes(outcomes, [/^ok: Clicked "Hide" at /, SKIPPED_AS_REPLACED]);
  assert.deepEqual(await pressed(rig.page), ["Post 4"]);
  assert.deepEqual(await rig.page.evaluate(() => window.list.rows()), ["Post 5", "Post 3", "Post 2", "Post 1"]);
});

test("a Like whose feed shows its posts again only after the check's time is not pressed on another post", async (t) => {
  const rig = await openPage(t, feed());
  // The posts are back only once the action has ended.
  const reload = () => rig.page.evaluate(() => window.list.reloadWithNewRow());

  const outcomes = await act(rig, afterCapture(reload, click(controlOfRow(3, "article"))));

  // Its locator finds nothing in the check's time, so the post perceived cannot be told from the others.
  assertOutcomes(outcomes, [
    /^failed: Execution error: could not confirm the target "Like": .*Timeout 2000ms exceeded/,
  ]);
  await rig.page.evaluate(() => window.list.endReload());
  assert.equal(await rig.page.locator("article").count(), 6);
  assert.deepEqual(await pressed(rig.page), []);
});

test("a Like whose post is gone when the action runs is not pressed on another post, and the action says why", async (t) => {
  const rig = await openPage(t, feed({ renderAll: true }));
  const replace = () =>
    rig.page.evaluate(() => {
      window.list.removeRow("Post 3");
      window.list.prepend();
    });

  const outcomes = await act(rig, afterCapture(replace, click(controlOfRow(3, "article"))));

  assertOutcomes(outcomes, [
    /^failed: Execution error: target changed: "Like" was perceived in the row "Post 3", and what its locator finds now stands in the row "Post \d"$/,
  ]);
  assert.deepEqual(await pressed(rig.page), []);
});

// A list that keys its rows by ids that it makes anew on each render: once it has rendered again, the selector of a
// row's "Edit" finds nothing, while the list still shows its rows. The row perceived is found by what it reads, or,
// where the list no longer shows it, the press is refused as changed rather than left to run out of time.
const rekeyedRows = `
  <ul></ul>
  <script>
    window.pressed = [];
    let items = ["Item 1", "Item 2", "Item 3", "Item 4", "Item 5"];
    let render = 0;
    window.renderAnew = (change) => {
      items = change(items);
      render += 1;
      document.querySelector("ul").innerHTML = items
        .map((item, at) => \`<li data-key="r\${render}-\${at}">\${item} <button>Edit</button></li>\`)
        .join("");
    };
    document.addEventListener("click", ({ target }) => {
      if (target.matches("li > button")) window.pressed.push(target.parentElement.firstChild.textContent.trim());
    });
    renderAnew((items) => items);
  </script>`;
for (const { change, alter, outcome, edited } of [
  {
    change: "with a row put on top",
    alter: (items) => ["Item 6", ...items],
    outcome: /^ok: Clicked "Edit" at /,
    edited: ["Item 3"],
  },
  {
    change: "without the row perceived",
    alter: (items) => items.filter((item) => item !== "Item 3"),
    outcome:
      /^failed: Execution error: target changed: "Edit" was perceived in the row "Item 3", and nothing stands there now$/,
    edited: [],
  },
]) {
  test(`an Edit whose list renders its rows anew under new keys ${change} is pressed in the row perceived or not at all`, async (t) => {
    const rig = await openPage(t, rekeyedRows);
    const renderAnew = () => rig.page.evaluate(`renderAnew(${alter})`);
    const chosen = [];
    const editOfItem3 = (element) => controlOfRow(3)(element) && (chosen.push(element), true);

    const outcomes = await act(rig, afterCapture(renderAnew, click(editOfItem3)));

    assert.match(chosen[0].selector, /data-key/, "the row's Edit was perceived by the key of its row");
    assertOutcomes(outcomes, [outcome]);
    assert.deepEqual(await rig.page.evaluate(() => window.pressed), edited);
  });
}

test("a Like whose likeness the page keeps from being read is not pressed on the post that moved into its place", async (t) => {
  const rig = await openPage(
    t,
    `<div id="feed"></div><script src="/guarded-feed.js"></script>
    <script>mountGuardedFeed(feed)</script>`,
  );
  const addPost = () => rig.page.evaluate(() => window.feed.addPost());

  const outcomes = await act(rig, afterCapture(addPost, click(controlOfRow(3, "article", null, "input"))));

  assertOutcomes(outcomes, [/^failed: Execution error: could not confirm the target "Like": .*the value is guarded/]);
  assert.deepEqual(await rig.page.evaluate(() => window.feed.pressed), []);
});

test("a Like whose post moves down between the press and the release is not reported as pressed", async (t) => {
  const rig = await openPage(t, feed({ prependOnPress: true }));

  const outcomes = await act(rig, [click(controlOfRow(3, "article"))]);

  // Released over the Like of the post above, the press makes no click.
  assertOutcomes(outcomes, [
    /^failed: Click failed for "Like": the click did not reach the target: no click followed the press$/,
  ]);
  assert.deepEqual(await pressed(rig.page), []);
  assert.deepEqual(await rig.page.evaluate(() => window.list.rows()), [
    "Post 6",
    "Post 5",
    "Post 4",
    "Post 3",
    "Post 2",
    "Post 1",
  ]);
});

// The feed may put a post on top after the check has found the control in another post, or before a click looks its
// control up once more: the post perceived is the one pressed.
const MOVED_AGAIN = [
  {
    when: "before the click looks it up again at its centre, as its verified point lies outside it,",
    action: retargeted(click(controlOfRow(3, "article", "Like")), { verifiedHitOffset: { x: 300, y: 5 } }),
    change: async (rig, prepend) => changeOnAnswer(rig.host, ({ method }) => method === "elementHandle", prepend),
    done: /^ok: Clicked "Like" at \(\d+,\d+\) \[v2-offset out of bounds — fell back to center\]$/,
    posts: 6,
  },
  {
    when: "once more after the check found its Like in another post",
    action: click(controlOfRow(3, "article", "Like")),
    change: async (rig, prepend) => {
      await prepend();
      changeOnAnswer(rig.host, isTargetCheck, prepend);
    },
    done: /^ok: Clicked "Like" at /,
    posts: 7,
  },
];

for (const { when, action, change, done, posts } of MOVED_AGAIN) {
  test(`a Like whose post moves down ${when} is pressed on the post perceived`, async (t) => {
    const rig = await openPage(t, feed());
    const prepend = () => rig.page.evaluate(() => window.list.prepend());

    const outcomes = await act(
      rig,
      afterCapture(() => change(rig, prepend), action),
    );

    assertOutcomes(outcomes, [done]);
    assert.deepEqual(await pressed(rig.page), ["Post 3"]);
    // The feed did move as it was to.
    assert.equal(await rig.page.locator("article").count(), posts);
  });
}

// Components that read alike, each holding its post in a shadow root: inside them the control of every post has the
// same selector, and the host's place has moved. Each component is a row of the feed, whose text its shadow root shows.
test("a Like chosen in a feed of components that put a post on top meanwhile is pressed on the post perceived", async (t) => {
  const rig = await openPage(t, feed({ inShadow: true }));
  const prepend = () => rig.page.evaluate(() => window.list.prepend());
  const likeOfPost3 = (element) =>
    element.tag === "button" && element.path.endsWith(">alike-row[3]>>S>>article[1]>button[1]");

  const outcomes = await act(rig, afterCapture(prepend, click(likeOfPost3)));

  assertOutcomes(outcomes, [/^ok: Clicked "Like" at /]);
  assert.deepEqual(await pressed(rig.page), ["Post 3"]);
});

// Fields that read alike, one in every post of a feed: what is typed or chosen goes into the post perceived, or nowhere.
const FIELDS = [
  {
    field: "input",
    doing: 'typing into the "Quantity" field',
    control: "Quantity",
    fill: (query) => typeText(query, "4"),
    value: "4",
    done: /^ok: Typed "4" into "Quantity"/,
  },
  {
    field: "select",
    doing: 'choosing in the "Size" select',
    control: "Size",
    fill: (query) => selectOption(query, "L"),
    value: "L",
    done: /^ok: Selected "L" in "Size"/,
  },
];
const changedTarget = ({ control }) =>
  new RegExp(
    `^failed: Execution error: target changed: "${control}" was perceived in the row "Post 3", and what its locator finds now stands in the row "Post \\d"$`,
  );
const CHANGES = [
  { change: "put a post on top", alter: () => window.list.prepend(), filled: ["Post 3"], outcome: ({ done }) => done },
  {
    change: "lost that post and put one on top",
    alter: () => (window.list.removeRow("Post 3"), window.list.prepend()),
    filled: [],
    outcome: changedTarget,
  },
];

for (const field of FIELDS) {
  for (const { change, alter, filled, outcome } of CHANGES) {
    test(`${field.doing} of a post in a feed that ${change} meanwhile goes to the post perceived or nowhere`, async (t) => {
      const rig = await openPage(t, feed({ field: field.field, control: field.control }));

      const chosen = field.fill(controlOfRow(3, "article", null, field.field));
      const outcomes = await act(
        rig,
        afterCapture(() => rig.page.evaluate(alter), chosen),
      );

      assertOutcomes(outcomes, [outcome(field)]);
      const entered = Object.fromEntries(filled.map((post) => [post, field.value]));
      assert.deepEqual(await rig.page.evaluate(() => window.list.entered), entered);
    });
  }
}

// A field that the page renders anew on each key, as a framework that mounts its input again does, is followed into its
// new element in the post perceived; a focus that another post's field takes stops the typing there.
const lostFocusAfter = (typed) =>
  `failed: Type failed for "Quantity": typing target lost composed focus before input completed; ${typed} of 4 ` +
  `characters had been typed into "Quantity"; the focus is now in the field "Quantity"`;
for (const { page, options, outcome, entered } of [
  {
    page: "renders the field anew",
    options: { remountsField: true },
    outcome: 'ok: Typed "1234" into "Quantity"',
    entered: { "Post 3": "1234" },
  },
  {
    page: "renders the field anew and puts a post on top at the first key",
    options: { remountsField: true, prependOnInput: "aside" },
    outcome: 'ok: Typed "1234" into "Quantity"',
    entered: { "Post 3": "1234" },
  },
  {
    page: "puts a post on top at the first key and focuses its field",
    options: { prependOnInput: "focused" },
    outcome: lostFocusAfter(1),
    entered: { "Post 3": "1" },
  },
  {
    page: "renders the field anew, puts a post on top at the first key and focuses its field",
    options: { remountsField: true, prependOnInput: "focused" },
    outcome: lostFocusAfter(1),
    entered: { "Post 3": "1" },
  },
]) {
  test(`typing into a post's field of a feed that ${page} types into the post perceived or stops`, async (t) => {
    const rig = await openPage(t, feed({ field: "input", control: "Quantity", ...options }));

    const outcomes = await act(rig, typeText(controlOfRow(3, "article", null, "input"), "1234"));

    assertOutcomes(outcomes, [outcome]);
    assert.deepEqual(await rig.page.evaluate(() => window.list.entered), entered);
    const values = await rig.page
      .locator("article")
      .evaluateAll((posts) =>
        posts.map((post) => [post.querySelector("span").textContent, post.querySelector("input").value]),
      );
    assert.deepEqual(
      values.filter(([, value]) => value !== ""),
      Object.entries(entered),
    );
  });
}

// The feed puts a post on top just after the check of the located control has answered, before the action is made: the
// control that the check found is the one acted on, wherever it now stands.
// A list whose rows are dragged by a "Move" handle; `row(text)` makes one more.
const moveRows = `
  <style>li { height: 40px; margin: 4px; width: 300px; list-style: none; border: 1px solid; }</style>
  <ul id="list"></ul>
  <script>
    window.row = (text) => {
      const item = document.createElement("li");
      item.append(Object.assign(document.createElement("span"), { textContent: text }), " ");
      item.append(Object.assign(document.createElement("button"), { textContent: "Move" }));
      return item;
    };
    list.append(...["Item 1", "Item 2", "Item 3", "Item 4"].map(row));
    let held = null;
    list.onmousedown = (event) => (held = event.target.closest("button")?.closest("li"));
    onmouseup = ({ clientX, clientY }) => {
      const under = held && document.elementFromPoint(clientX, clientY)?.closest("li");
      if (under && under !== held) under.after(held);
      held = null;
    };
  </script>`;
const prependPost = () => window.list.prepend();
const AFTER_THE_CHECK = [
  {
    doing: 'pressing the "Like" of a post',
    page: feed(),
    action: click(controlOfRow(3, "article", "Like")),
    prepend: prependPost,
    done: /^ok: Clicked "Like" at /,
    landed: (page) => pressed(page),
    expected: ["Post 3"],
  },
  ...FIELDS.map(({ field, doing, control, fill, value, done }) => ({
    doing: `${doing} of a post`,
    page: feed({ field, control }),
    action: fill(controlOfRow(3, "article", null, field)),
    prepend: prependPost,
    done,
    landed: (page) => page.evaluate(() => window.list.entered),
    expected: { "Post 3": value },
  })),
  {
    doing: 'dragging a row by its "Move" handle',
    page: moveRows,
    action: drag(controlOfRow(2), { deltaX: 0, deltaY: 48 }),
    prepend: () => window.list.prepend(window.row("Item 0")),
    done: /^ok: Dragged "Move" by \(0, 48\)px from /,
    landed: (page) => page.locator("li span").allTextContents(),
    expected: ["Item 0", "Item 1", "Item 3", "Item 2", "Item 4"],
  },
];

for (const { doing, page, action, prepend, done, landed, expected } of AFTER_THE_CHECK) {
  test(`${doing} in a list that puts a row on top right after the check acts on the row checked`, async (t) => {
    const rig = await openPage(t, page);
    changeOnAnswer(rig.host, isTargetCheck, () => rig.page.evaluate(prepend));

    const outcomes = await act(rig, [action]);

    assertOutcomes(outcomes, [done]);
    assert.deepEqual(await landed(rig.page), expected);
  });
}

// A recycling list whose rows each hold an "Edit" button, found by the capture only while it scrolled the list.
const grid = (options = {}) => `
  <div id="grid"></div>
  <script src="/recycling-list.js"></script>
  <script>mountRecyclingList(grid, ${JSON.stringify({ count: 1000, control: "Edit", ...options })})</script>`;

const picked = (page) => page.locator("#grid").evaluate((element) => element.dataset.picked ?? null);

/**
 * Chooses the Edit button of a row that the capture saw while it scrolled, notes that row's text in `chosen`, and hands
 * the button's record to `seen`.
 */
function editOfScrolledRow(chosen, change = async () => {}, seen = () => {}) {
  return async (request) => {
    const buttons = request.perception.elements.filter(
      ({ tag, discoveryContainerScrollTop }) => tag === "button" && discoveryContainerScrollTop > 0,
    );
    const button = buttons.at(-1);
    assert.ok(button, "the capture saw rows while it scrolled the list");
    seen(button);
    // Rows are 30 px high, in a list 8 px from the top of the page, and were shown at the recorded offset.
    chosen.push(`Row ${Math.floor((button.y - 8 + button.discoveryContainerScrollTop) / 30)}`);
    await change();
    return click((element) => element === button)(request);
  };
}

/**
 * With the list put back where the capture saw `button` and rendered: the rows of the elements that its selector finds.
 */
function rowsAtRecordedOffset(page, { selector, discoveryContainerScrollTop }) {
  return page.evaluate(
    ({ selector, top }) =>
      new Promise((resolve) => {
        window.grid.scrollTop = top;
        window.grid.dispatchEvent(new Event("scroll"));
        const read = () =>
          [...document.querySelectorAll(selector)].map((found) => found.closest(".row")?.firstChild.textContent);
        requestAnimationFrame(() => requestAnimationFrame(() => resolve(read())));
      }),
    { selector, top: discoveryContainerScrollTop },
  );
}

for (const renderOnFrame of [false, true]) {
  test(`the Edit of a row found by scrolling a recycling list ${renderOnFrame ? "that renders in the next frame " : ""}edits that row`, async (t) =>
    retriedIfRanOut(t, async () => {
      const rig = await openPage(t, grid({ renderOnFrame }));
      const chosen = [];
      let button = null;

      const outcomes = await act(
        rig,
        editOfScrolledRow(
          chosen,
          async () => {},
          (seen) => (button = seen),
        ),
      );

      // On a machine so loaded that the page does not answer the check of the button found again in its time, the
      // click fails and says so, and edits nothing; the button's selector must then find the chosen row's button at
      // the recorded offset, so that the time ran out on the machine's account and not for want of something to find.
      if (outcomes.length === 1 && checkRanOutOfTime("Edit").test(outcomes[0])) {
        t.diagnostic(`the check of the button ran out of time: ${outcomes[0]}`);
        assert.equal(await picked(rig.page), null);
        assert.deepEqual(await rowsAtRecordedOffset(rig.page, button), [chosen[0]]);
        return true;
      }
      assertOutcomes(outcomes, [/^ok: Clicked "Edit" at /]);
      assert.equal(await picked(rig.page), chosen[0]);
      return false;
    }));
}

test("the Edit of a recycled row that renders only 6 s after its scroll is not pressed, and the action says why", async (t) => {
  const rig = await openPage(t, grid());
  const chosen = [];
  // Well beyond the wait for the target, however late that wait begins on a busy machine.
  const slowDown = () => rig.page.evaluate(() => (window.grid.renderDelay = 6000));

  const outcomes = await act(rig, editOfScrolledRow(chosen, slowDown));

  assertOutcomes(outcomes, [
    /^failed: Execution error: could not confirm the target "Edit": .*Timeout 2000ms exceeded/,
  ]);
  // Long after the list has rendered, no row was edited.
  await rig.page.waitForFunction(() => window.grid.querySelector("button"));
  assert.equal(await picked(rig.page), null);
});

test("a drag onto a board that renders its cards anew on the drop reports no text gone that the page still shows", async (t) => {
  const rig = await openPage(
    t,
    `<style>section { display: inline-block; vertical-align: top; width: 200px; min-height: 300px; margin: 20px; }</style>
     <div id="board"></div>
     <script>
       const columns = { "To do": ["Call Ada", "Write report"], Done: ["Pay rent"] };
       let dragged = null;
       function render() {
         board.replaceChildren(...Object.entries(columns).map(([name, cards]) => {
           const column = document.createElement("section");
           column.innerHTML = "<h3></h3>";
           column.firstChild.textContent = name;
           column.onmouseup = () => {
             if (!dragged) return;
             for (const list of Object.values(columns)) if (list.includes(dragged)) list.splice(list.indexOf(dragged), 1);
             columns[name].push(dragged);
             dragged = null;
             render();
           };
           for (const text of cards) {
             const card = column.appendChild(document.createElement("button"));
             Object.assign(card, { textContent: text, onmousedown: () => (dragged = text) });
             card.style.display = "block";
           }
           return column;
         }));
       }
       render();
     </script>`,
  );

  const outcomes = await act(rig, drag("Call Ada", { deltaX: 240, deltaY: 0 }));

  const [outcome] = outcomes;
  assert.match(outcome, /^ok: Dragged "Call Ada" by \(240, 0\)px from /);
  for (const [, gone] of outcome.matchAll(/"([^"]*)" → ""/g)) {
    assert.equal(await rig.page.getByText(gone, { exact: true }).count(), 0, `"${gone}" is still on the page`);
  }
  assert.deepEqual(await rig.page.locator("section").last().locator("button").allTextContents(), [
    "Pay rent",
    "Call Ada",
  ]);
});

// A component renders its cards anew in its own shadow root, where the card in the dragged one's place is looked for.
for (const inShadowRoot of [false, true]) {
  test(`a drag on a board ${inShadowRoot ? "in a shadow root " : ""}that renders every card anew is judged by the card that stands in the dragged one's place`, async (t) => {
    const rig = await openPage(
      t,
      `<div id="host"></div>
     <script src="/board.js"></script>
     <script>
       const root = ${inShadowRoot} ? host.attachShadow({ mode: "open" }) : host;
       root.innerHTML = \`<style>
           section { display: inline-block; vertical-align: top; width: 200px; margin: 20px; }
           button { display: block; width: 180px; height: 40px; margin: 4px 0; }
         </style>
         <div id="board"></div>\`;
       mountBoard(root.querySelector("#board"), { "To do": ["Review", "Call Ada", "Write report"], Done: ["Review", "Pay rent"] });
     </script>`,
    );
    // The first of the two cards that read "Review", in "To do".
    const review = { tag: "button", text: "Review", nth: 0 };
    const cardsOf = (column) => rig.page.locator(`section[data-name="${column}"] button`);

    // Let go of beside the board, the card stays where it was, and the board has only rendered it anew. Then it is taken
    // below "Call Ada" in its own column.
    const outcomes = await act(rig, drag(review, { deltaX: 600, deltaY: 0 }), drag(review, { deltaX: 0, deltaY: 66 }));

    assert.deepEqual(await cardsOf("To do").allTextContents(), ["Call Ada", "Review", "Write report"]);
    assert.deepEqual(await cardsOf("Done").allTextContents(), ["Review", "Pay rent"]);
    const { x, y } = await cardsOf("To do").nth(1).boundingBox();
    assertOutcomes(outcomes, [
      /^failed: Drag did not land on "Review": no observable change/,
      new RegExp(
        String.raw`^ok: Dragged "Review" by \(0, 66\)px from \(\d+,\d+\)\. ` +
          String.raw`Element now at \(${Math.round(x)},${Math.round(y)}\)\. No nearby text changed\.$`,
      ),
    ]);
  });
}

// A board whose cards are plain elements, so that the texts of the cards around the dragged one are read as its
// nearby text. `options` are those of board.js.
const textBoard = (options) => `
  <style>
    section { display: inline-block; vertical-align: top; width: 200px; min-height: 300px; margin: 20px; }
    div { height: 40px; margin: 4px 0; border: 1px solid; }
  </style>
  <div id="board"></div>
  <script src="/board.js"></script>
  <script>
    mountBoard(board, { "To do": ["Review", "Call Ada", "Write report"], Done: ["Pay rent"] },
               ${JSON.stringify({ cardTag: "div", ...options })});
  </script>`;

const card = (text) => ({ tag: "div", text });
const cardsOf = (page, column) => page.locator(`section[data-name="${column}"] > div`);

/** Fails when `outcome` says that a text went from near the dragged card that the page still shows. */
async function assertNoShownTextGone(page, outcome) {
  for (const [, gone] of outcome.matchAll(/"([^"]*)" → ""/g)) {
    assert.equal(await page.getByText(gone, { exact: true }).count(), 0, `"${gone}" is still on the page: ${outcome}`);
  }
}

/** The outcome of a drag of "Call Ada" that went to where it now is in "Done". */
async function movedToDone(page) {
  const { x, y } = await cardsOf(page, "Done").filter({ hasText: "Call Ada" }).boundingBox();
  return new RegExp(String.raw`^ok: Dragged "Call Ada" .*\. Element now at \(${Math.round(x)},${Math.round(y)}\)\.`);
}

// The drop itself renders the board anew, before the button comes up. The drag has landed all the same, and the card
// that the page put in the dragged one's place under the pointer is not carried off.
for (const { how, step } of [
  { how: "by an offset", step: drag(card("Call Ada"), { deltaX: 240, deltaY: 0 }) },
  { how: "onto a card", step: drag(card("Call Ada"), { onto: card("Pay rent") }) },
]) {
  test(`a drag ${how} on a board that renders its cards anew on the drop is judged by the card in the dragged one's place`, async (t) => {
    const rig = await openPage(t, textBoard({ dropEvents: true }));

    const [outcome, ...more] = await act(rig, step);

    assert.deepEqual(more, []);
    assert.deepEqual(await cardsOf(rig.page, "To do").allTextContents(), ["Review", "Write report"]);
    assert.deepEqual((await cardsOf(rig.page, "Done").allTextContents()).sort(), ["Call Ada", "Pay rent"]);
    assert.match(outcome, await movedToDone(rig.page));
    await assertNoShownTextGone(rig.page, outcome);
  });
}

// The board keeps the card that was taken, hidden, and shows a copy of it where it was let go of. Nothing around the
// hidden card can be measured, and the texts beside it are still on the page.
test("a drag on a board that hides the dragged card and shows a copy reports no text gone that the page still shows", async (t) => {
  const rig = await openPage(
    t,
    `<style>
       section { display: inline-block; vertical-align: top; width: 200px; min-height: 300px; margin: 20px; }
       div { height: 40px; margin: 4px 0; border: 1px solid; }
     </style>
     <section><h3>To do</h3><div>Review</div><div>Call Ada</div><div>Write report</div></section>
     <section data-name="Done"><h3>Done</h3><div>Pay rent</div></section>
     <script>
       let held = null;
       for (const card of document.querySelectorAll("div")) card.onmousedown = () => (held = card);
       addEventListener("mouseup", ({ clientX, clientY }) => {
         const column = document.elementFromPoint(clientX, clientY)?.closest("section");
         if (held && column && !column.contains(held)) {
           column.append(held.cloneNode(true));
           held.style.display = "none";
         }
         held = null;
       });
     </script>`,
  );

  const [outcome, ...more] = await act(rig, drag(card("Call Ada"), { deltaX: 240, deltaY: 0 }));

  assert.deepEqual(more, []);
  assert.deepEqual(await cardsOf(rig.page, "Done").allTextContents(), ["Pay rent", "Call Ada"]);
  assert.match(
    outcome,
    /^ok: Dragged "Call Ada" by \(240, 0\)px from \(\d+,\d+\)\. .*Nearby text could not be read, so it was not compared\.$/,
  );
  await assertNoShownTextGone(rig.page, outcome);
});

test("a drag whose stand-in cannot be counted is judged by the one card in its place, or says that it cannot tell", async (t) => {
  const rig = await openPage(t, textBoard());
  const perceivedInput = (request) =>
    request.params?.args?.[1]?.isAlike !== undefined && !("container" in request.params.args[1]);
  const isCount = (request) => request.method === "evaluate" && perceivedInput(request);
  const isLookup = (request) => request.method === "evaluateHandle" && perceivedInput(request);
  let lookups = 0;
  rig.host.intercept.fail(isCount, { message: "Execution context was destroyed", times: 2 });
  rig.host.intercept.fail((request) => isLookup(request) && ++lookups === 2, {
    message: "Execution context was destroyed",
  });

  const outcomes = await act(
    rig,
    drag(card("Call Ada"), { deltaX: 240, deltaY: 0 }),
    drag(card("Write report"), { deltaX: 240, deltaY: 60 }),
  );

  assert.deepEqual(await cardsOf(rig.page, "Done").allTextContents(), ["Pay rent", "Call Ada", "Write report"]);
  assertOutcomes(outcomes, [
    await movedToDone(rig.page),
    'failed: Could not tell whether the drag of "Write report" landed. The dragged element was rendered anew and ' +
      "what stands in its place could not be read, so nearby text was not compared.",
  ]);
  for (const outcome of outcomes) await assertNoShownTextGone(rig.page, outcome);
});

test("a drag by the handle of a row that has moved since it was perceived carries that row", async (t) => {
  const rig = await openPage(t, moveRows);
  const addOnTop = () => rig.page.evaluate(() => window.list.prepend(window.row("Item 0")));

  const outcomes = await act(rig, afterCapture(addOnTop, drag(controlOfRow(2), { deltaX: 0, deltaY: 48 })));

  assertOutcomes(outcomes, [/^ok: Dragged "Move" by \(0, 48\)px from /]);
  assert.deepEqual(await rig.page.locator("li span").allTextContents(), [
    "Item 0",
    "Item 1",
    "Item 3",
    "Item 2",
    "Item 4",
  ]);
});

// A list in the page's flow, in view at two positions of the window, gives the place of a row found at rest to another
// item between them: that item's "Open" stands under the dropped row's path and reads as it did, where the dropped one
// stood, or, beside a longer name, elsewhere. It is pressed as the control of the row that it is in.
for (const [names, nameWidth] of [
  ["names of one width", 80],
  ["names as wide as their text", null],
]) {
  test(`the control that a list with ${names} shows in the place of a row dropped between two positions of the window presses its own row`, async (t) => {
    const rig = await openPage(
      t,
      `<div id="list"></div><script src="/given-place-rows.js"></script>
      <script>mountGivenPlaceRows(list, ${JSON.stringify({ scroller: "window", nameWidth })})</script>`,
    );
    const openOfRow = (name) => (request) => {
      const label = request.perception.elements.find(({ tag, text }) => tag === "span" && text === name);
      assert.ok(label, `the capture perceived the row of ${name}`);
      const path = label.path.replace(/>span\[1\]$/, ">button[1]");
      return click((element) => element.path === path)(request);
    };

    const outcomes = await act(rig, openOfRow("Item 100"));

    assertOutcomes(outcomes, [/^ok: Clicked "Open" at /]);
    assert.equal(await rig.page.evaluate(() => window.list.dataset.picked), "Item 100");
  });
}
