// Retrieval through the real process: what the service is told of a page, and what the SDK is told of the answer.

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  COST_USD,
  USAGE,
  done,
  finalized,
  held,
  httpAnswer,
  notFound,
  openPage,
  queryMemory,
  remembered,
  retrieve,
  retrieved,
  startRig,
} from "../../harness/testing/index.js";

const SCHEMA = { type: "object", properties: { price: { type: "number" } } };

const exchanges = (service, kind) => service.received(kind).map(({ retrievalExchange }) => retrievalExchange);
const textsOf = ({ capture }) => capture.units.map(({ sourceText }) => sourceText);
const isCapture = ({ name, params }) => name === "bridge/callLifecycleAware" && "frameGeneration" in params;

/** What that many exchanges use. */
const spent = (count) => ({
  costUsd: count * COST_USD,
  tokens: {
    input: count * USAGE.inputTokens,
    output: count * USAGE.outputTokens,
    cached: count * USAGE.cachedInputTokens,
  },
});

test("a table, a virtual list, a closed shadow root and a foreign frame reach the service with their structure", async (t) => {
  const { site, open, service, host, assertHeld } = await startRig(t);
  const frameUrl = site.crossSiteUrl(site.page("<p>Framed</p>"));
  const { session, page } = await open(`<body style="height: 3000px">
    <table><tr><th>Fruit</th><th>Price</th></tr><tr><td>Pear</td><td>3</td></tr></table>
    <input type="hidden" value="token"><div id="list"></div><div id="widget"></div>
    <script src="/virtual-list.js"></script>
    <script>
      mountVirtualList(list, { count: 30, scrollTop: 450 });
      widget.attachShadow({ mode: "closed" }).innerHTML = '<p>Shadowed</p><iframe src="${frameUrl}"></iframe>';
    </script>`);
  await page.waitForLoadState("load");
  await page.evaluate(() => window.scrollTo(0, 200));
  const before = host.held();
  service.script("finalize", finalized({ price: 3 }));

  const reply = await session.retrieve("The price of a pear", { schema: SCHEMA, options: { model: "large" } });

  const [request] = service.received("retrieve");
  assert.deepEqual(reply, {
    status: "success",
    data: { price: 3 },
    message: "Retrieved requested information.",
    finalUrl: page.url(),
    traceId: request.runId,
    ...spent(2),
  });
  const { capture, ...exchange } = request.retrievalExchange;
  assert.deepEqual(exchange, { kind: "retrieve", request: "The price of a pear", resultSchema: SCHEMA, session: null });
  assert.deepEqual([request.model, request.perception.task], ["large", "The price of a pear"]);
  const [closing] = service.received("finalize");
  assert.deepEqual(closing.retrievalExchange, {
    kind: "finalize",
    session: { records: [{ id: "r1", request: "The price of a pear", url: page.url() }] },
  });
  assert.deepEqual(
    [closing.runId, closing.model, closing.perception.task, closing.perception.url],
    [request.runId, "large", "The price of a pear", page.url()],
  );

  const [main, child] = capture.frames;
  const cell = main.capture.units.find(({ sourceText }) => sourceText === "3");
  assert.deepEqual(
    cell.tableContext.columnHeaders.map(({ text }) => text),
    ["Price"],
  );
  const rows = Array.from({ length: 30 }, (_, index) => `Row ${index}`);
  assert.deepEqual(
    textsOf(main)
      .filter((text) => text.trim())
      .sort(),
    ["Fruit", "Price", "Pear", "3", "Shadowed", ...rows].sort(),
  );
  assert.deepEqual(textsOf(child), ["Framed"]);
  assert.deepEqual([main.capture.frameSlots[0].slotKey, child.frame.ownerKey], ["0/1/3/1s", "0/1/3/1s"]);
  assert.deepEqual([child.frame.url, child.frame.parentFrameId], [frameUrl, main.frame.id]);
  assert.deepEqual(await page.evaluate(() => [window.scrollY, document.getElementById("list").scrollTop]), [200, 450]);
  await assertHeld(before);
});

// A component that shows what it is given in its own heading and its own clipping box, in an open root and in a closed
// one: the text given to a slot takes the heading and the clipping of the place where the slot shows it.
test("a text that a component shows in its heading or its clipping box reaches the service under that heading, clipped", async (t) => {
  const card = (mode) =>
    `<div data-mode="${mode}"><b slot="title">${mode} title</b><b slot="cut">${mode} cut off</b></div>`;
  const { session, service } = await openPage(
    t,
    `${card("open")}${card("closed")}<script>
      for (const host of document.querySelectorAll("[data-mode]")) {
        host.attachShadow({ mode: host.dataset.mode }).innerHTML =
          '<h3><slot name="title"></slot></h3>' +
          '<div style="height: 20px; overflow: hidden"><div style="height: 30px"></div><slot name="cut"></slot></div>';
      }
    </script>`,
  );

  await session.extract("The title of each card");

  const { units } = exchanges(service, "retrieve")[0].capture.frames[0].capture;
  const unit = (text) => units.find(({ sourceText }) => sourceText === text);
  for (const mode of ["open", "closed"]) {
    const { headingLevel, headingPath } = unit(`${mode} title`);
    assert.deepEqual([headingLevel, headingPath, unit(`${mode} cut off`).paint?.clipped], [3, "/h3[1]", true], mode);
  }
});

test("a list that keeps its rows in normal flow between spacers reaches the service whole, or with a warning", async (t) => {
  const { open, service } = await startRig(t);
  const { session, page } = await open(`<body style="margin: 0">
    <div id="short"></div><div id="long"></div><div id="grid"></div>
    <script src="/spacer-list.js"></script>
    <script>
      mountSpacerList(short, { count: 200 });
      mountSpacerList(long, { count: 5000 });
      mountSpacerList(grid, { count: 200, spacer: "table", footer: true, estimated: true, delay: 60 });
    </script>`);
  await page.waitForLoadState("load");

  await session.extract("Every row");

  const { units, warnings, virtualOrderDeferred } = exchanges(service, "retrieve")[0].capture.frames[0].capture;
  const rowsUnder = (path) =>
    units.filter(({ domPath, sourceText }) => domPath.startsWith(`${path}/`) && sourceText.trim());
  const names = (count) => Array.from({ length: count }, (_, index) => `Row ${index}`);
  assert.deepEqual(
    rowsUnder("/html[1]/body[1]/div[1]").map(({ sourceText }) => sourceText),
    names(200),
  );
  // Its 64 windows of 300 px after the first, and the three rows of 30 px that such a list mounts beyond its view.
  assert.deepEqual(
    rowsUnder("/html[1]/body[1]/div[2]").map(({ sourceText }) => sourceText),
    names((64 * 300 + 300) / 30 + 3),
  );
  // A table with a foot, whose rows differ in height and are rendered a while after each scroll.
  assert.deepEqual(
    rowsUnder("/html[1]/body[1]/div[3]")
      .map(({ sourceText }) => sourceText)
      .filter((text) => text.startsWith("Row ")),
    names(200),
  );
  assert.deepEqual(warnings, [
    {
      code: "virtual_scroll_incomplete",
      message: "A virtualized scroll region exceeded the 64-window capture bound.",
      path: "/html[1]/body[1]/div[2]",
      cause: "unmounted-content",
    },
  ]);
  assert.equal(virtualOrderDeferred, true);
  assert.deepEqual(
    await page.evaluate(() => ["short", "long", "grid"].map((id) => document.getElementById(id).scrollTop)),
    [0, 0, 0],
  );
});

test("a pane that renders all of its rows is read as it stands, without scrolling it", async (t) => {
  const { open, service } = await startRig(t);
  const items = Array.from({ length: 200 }, (_, index) => `<div>Item ${index}</div>`).join("");
  const { session, page } = await open(`<div id="pane" style="height: 300px; overflow-y: auto">${items}</div>
    <script>pane.scrollTop = 900; pane.addEventListener("scroll", ({ isTrusted }) => (window.swept ||= !isTrusted))</script>`);

  await session.extract("Every item");

  const [main] = exchanges(service, "retrieve")[0].capture.frames;
  const { units, warnings, virtualOrderDeferred } = main.capture;
  assert.deepEqual(
    textsOf(main).filter((text) => text.trim()),
    Array.from({ length: 200 }, (_, index) => `Item ${index}`),
  );
  assert.equal(units.filter(({ domPath }) => domPath.includes("#virtual-item")).length, 0);
  assert.deepEqual([warnings, virtualOrderDeferred], [[], false]);
  assert.deepEqual(await page.evaluate(() => [document.getElementById("pane").scrollTop, window.swept ?? false]), [
    900,
    false,
  ]);
});

test("what the service cannot answer is unavailable, and what it cannot finish is a failure", async (t) => {
  const { attach, service, host, logs } = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  const { session } = await attach("<p>Sold out</p>", { defaultAgentOptions: { model: "small" } });
  const message = "The requested information was not available.";
  const lastRunId = () => service.received("retrieve").at(-1).runId;
  const incomplete = (exchangeCount) => (error) => {
    assert.equal(error.code, "OPERATION_FAILED");
    assert.deepEqual(error.data, { retryable: true, traceId: lastRunId(), ...spent(exchangeCount) });
    return true;
  };

  const stillOpen = "Still open. ".repeat(50);
  service.script("retrieve", notFound(stillOpen));
  await assert.rejects(session.retrieve("The price"), incomplete(1));
  const unresolvedRunId = lastRunId();
  assert.deepEqual(service.received("finalize"), []);
  assert.equal(service.received("retrieve")[0].model, "small");

  service.script("finalize", notFound("No price"), notFound("No price"), finalized(3));
  const { status, data, retryable, ...rest } = await session.retrieve("The price");
  assert.deepEqual([status, data, retryable, rest.message], ["unavailable", null, false, message]);
  const missing = await session.extract("The price");
  assert.deepEqual(missing, { ok: false, reason: message, value: null, costUsd: 2 * COST_USD, traceId: lastRunId() });
  const { ok, value } = await session.extract("The price", { schema: SCHEMA });
  assert.deepEqual([ok, value, exchanges(service, "retrieve").at(-1).resultSchema], [true, 3, SCHEMA]);

  service.script("finalize", notFound("Out of order", { valueStatus: "error" }));
  await assert.rejects(session.extract("The price"), incomplete(2));
  const failedRunId = lastRunId();
  service.script("retrieve", httpAnswer(402, { error: "no credit" }));
  await assert.rejects(session.retrieve("The price"), { code: "USAGE_LIMIT" });
  await assert.rejects(session.retrieve(" "), { message: "invalid request parameters: prompt must not be empty" });

  await host.stop();
  const warnings = (await logs())
    .filter(({ target }) => target === "galvertine_runtime::retrieval_operations")
    .map(({ level, fields: { message, run_id, reason } }) => [level, message, run_id, reason]);
  assert.deepEqual(warnings, [
    ["WARN", "retrieval request remained unresolved", unresolvedRunId, `${stillOpen.slice(0, 500)}…`],
    ["WARN", "retrieval finalization failed", failedRunId, "Out of order"],
  ]);
});

test("a check asks for a verdict and a reason, and accepts nothing less", async (t) => {
  const { attach, service, host, logs } = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  const { session } = await attach("<p>Sold out</p>");
  const verdict = { ok: false, reason: " It is sold out." };

  service.script("finalize", finalized(verdict));
  const reply = await session.check("It is in stock");

  const [{ runId, retrievalExchange }] = service.received("retrieve");
  assert.deepEqual(reply, { ...verdict, value: verdict, costUsd: 2 * COST_USD, traceId: runId });
  assert.deepEqual(retrievalExchange.resultSchema, {
    type: "object",
    description: "Whether the current page satisfies the requested check.",
    properties: {
      ok: { type: "boolean", description: "Whether the requested check is satisfied." },
      reason: { type: "string", description: "A concise reason grounded in the current page." },
    },
    required: ["ok", "reason"],
    additionalProperties: false,
  });
  const refusals = [
    [finalized({ ok: "yes", reason: "r" }), "check finalization is missing boolean field ok"],
    [finalized({ ok: true, reason: " " }), "check finalization is missing non-empty string field reason"],
    [
      notFound(""),
      "check finalization returned retrieval status Unavailable: The requested information was not available.",
    ],
  ];
  for (const [answer] of refusals) {
    service.script("finalize", answer);
    await assert.rejects(session.check("It is in stock"), { code: "OPERATION_FAILED" });
  }

  await host.stop();
  const failures = (await logs()).filter(({ fields }) => fields.message === "rpc" && fields.method === "agent/check");
  const protocolError =
    "native retrieval operation failed: hosted v2 client setup failed: " + "v2 decision response protocol error: ";
  assert.deepEqual(
    failures.map(({ fields }) => fields.error ?? "ok"),
    ["ok", ...refusals.map(([, text]) => protocolError + text)],
  );
});

test("a navigation during the capture leads to one more attempt, and no frame stays held", async (t) => {
  const { attach, site, service, host } = await startRig(t);
  const { session, page } = await attach("<p>Old</p><iframe srcdoc='Inner'></iframe>");
  const before = host.held();
  const captures = host.intercept.record(isCapture);
  const navigateFirst = (times) =>
    host.intercept.add(isCapture, (_, proceed) => page.goto(site.page("<p>New</p>")).then(proceed), { times });

  navigateFirst(1);
  const { finalUrl } = await session.retrieve("The text");
  assert.deepEqual([captures.length, finalUrl], [2, page.url()]);
  assert.deepEqual(exchanges(service, "retrieve")[0].capture.frames.map(textsOf), [["New"]]);
  assert.deepEqual(host.held(), before);

  navigateFirst(Infinity);
  await assert.rejects(session.retrieve("The text"), { code: "OPERATION_FAILED" });
  assert.deepEqual([captures.length, service.received("retrieve").length], [4, 1]);
  assert.deepEqual(host.held(), before);
});

// Playwright evaluates a string as an expression and never calls what it yields, so the SDK is not asked to.
test("every page function reaches the SDK as a function, so an SDK that passes text on as it is still captures", async (t) => {
  const { site, open, service, host } = await startRig(t);
  const { session, page, run } = await open(
    `<p>Pear: 3</p><iframe src="${site.crossSiteUrl(site.page("<p>Framed</p>"))}"></iframe>`,
  );
  await page.waitForLoadState("load");
  const isTextScript = ({ method, params }) =>
    ["evaluate", "evaluateHandle"].includes(method) && typeof params.args[0] === "string";
  const textScripts = host.intercept.record(isTextScript);
  host.intercept.fail(isTextScript, { message: "a script given as text", times: Infinity });
  const captures = host.intercept.record(isCapture);

  service.script("finalize", finalized({ price: 3 }));
  const { status } = await session.retrieve("The price of a pear", { schema: SCHEMA });
  const { ok } = await run([done()]);

  assert.deepEqual([status, ok], ["success", true]);
  assert.deepEqual(exchanges(service, "retrieve")[0].capture.frames.map(textsOf), [["Pear: 3"], ["Framed"]]);
  assert.equal(captures.length, 2);
  assert.deepEqual(textScripts, []);
});

test("a cancelled retrieval starts no further exchange", async (t) => {
  const { attach, service, host } = await startRig(t);
  const { session } = await attach("<p>Text</p>");
  async function cancelAt({ reached, resume }) {
    const controller = new AbortController();
    const cancelled = assert.rejects(session.retrieve("The text", {}, { signal: controller.signal }));
    await reached;
    controller.abort();
    await Promise.all([cancelled, host.runtime.request("runtime/hello")]);
    resume();
  }

  await cancelAt(host.intercept.hold(isCapture));
  const exchange = held(retrieved());
  service.script("retrieve", exchange);
  await cancelAt(exchange);

  // This one waits for its turn, so both have ended by then.
  await session.retrieve("The text");
  assert.deepEqual([service.received("retrieve").length, service.received("finalize").length], [2, 1]);
});

test("a page over the character guard is cut and says so", async (t) => {
  const { attach, service } = await startRig(t);
  const { session, page } = await attach(`<p>${"x".repeat(1000)}</p>`.repeat(130));
  service.script("finalize", finalized("x", { truncatedSourcePages: [page.url()] }));

  const { truncatedSourcePages } = await session.retrieve("The text");

  const { charGuard, frames } = exchanges(service, "retrieve")[0].capture;
  assert.deepEqual(
    [charGuard, textsOf(frames[0]).join("").length, frames[0].capture.truncated],
    [120_000, 120_000, true],
  );
  assert.deepEqual(truncatedSourcePages, [page.url()]);
});

test("a run gathers into one memory session, which it may query once that is resolved", async (t) => {
  const { run, service, page } = await openPage(t, "<p>A pear costs 3</p><button>Buy</button>");
  const memoryEffect = { added: 1, total: 2, recordKind: "fruit", fields: {} };
  service.script("retrieve", retrieved({ unresolved: true, message: "Not yet." }), retrieved({ memoryEffect }));
  service.script("query", remembered("It is 3."));
  service.script("finalize", finalized({ price: 3 }));
  const ask = queryMemory("Which price?");

  const result = await run([ask, retrieve("fruit"), ask, [retrieve("price"), ask], done()], { resultSchema: SCHEMA });

  const recorded = service.received("decide").flatMap(({ perception }) => perception.state.recorded ?? []);
  const outcomes = recorded.filter(({ event }) => !event);
  assert.deepEqual(
    outcomes.map((outcome) => [outcome.success, outcome.result]),
    [
      [false, "query_memory requires at least one successful retrieve first."],
      [false, "Not yet."],
      [false, "query_memory is blocked until the unresolved retrieve succeeds."],
      [true, "Retrieved 1 record."],
      [true, "It is 3."],
    ],
  );
  assert.deepEqual(outcomes[3].serviceEffect, { kind: "memory", added: 1, total: 2, recordKind: "fruit" });

  const [first, second] = exchanges(service, "retrieve");
  assert.deepEqual([first.resultSchema, first.session], [SCHEMA, null]);
  assert.deepEqual(
    [second.resultSchema, second.session],
    [undefined, { records: [{ id: "r1", request: "fruit", url: page.url() }] }],
  );
  assert.equal(second.capture.pageVisitId, first.capture.pageVisitId);
  const sessionSizes = ["query", "finalize"].map((kind) =>
    exchanges(service, kind).map(({ session }) => session.records.length),
  );
  assert.deepEqual(sessionSizes, [[2], [2]]);

  assert.deepEqual(result.value, { price: 3 });
  assert.deepEqual(result.retrieval, { status: "success", message: "Retrieved requested information." });
  assert.equal(result.costUsd, 9 * COST_USD);
});

test("a virtual grid in a shadow root reaches the service with its rows in the grid's order", async (t) => {
  // At its top, and scrolled to its middle with text after it: the rows on show belong among the others, before it.
  const inOrder = Array.from({ length: 100 }, (_, index) => `Person ${String(index).padStart(3, "0")}`);
  for (const firstRow of [0, 40]) {
    await t.test(`from row ${firstRow}`, async (t) => {
      const { session, page, service } = await openPage(t, "/vaadin-grid.html?rows=100");
      await page.waitForFunction(() => "ready" in document.documentElement.dataset);
      await page.evaluate((index) => {
        const after = document.body.appendChild(document.createElement("p"));
        after.textContent = "After the grid";
        document.getElementById("people").scrollToIndex(index);
      }, firstRow);
      await page.waitForFunction((name) => {
        const grid = document.getElementById("people");
        const shown = [...grid.querySelectorAll("vaadin-grid-cell-content")].filter(
          (cell) => cell.textContent === name,
        );
        const top = grid.getBoundingClientRect().top;
        return shown.some((cell) => cell.getBoundingClientRect().top - top < 120);
      }, inOrder[firstRow]);

      await session.extract("Every Name");

      const [main] = exchanges(service, "retrieve")[0].capture.frames;
      const texts = textsOf(main).filter((text) => /^Person \d+$|^After the grid$/.test(text));
      assert.deepEqual(texts, [...inOrder, "After the grid"]);
    });
  }
});

// Views that deal their rows as they scroll: a grid that places its rows by transforms and numbers them with
// aria-rowindex, a list of React rows numbered with aria-posinset beside a grid of cells, a table that attaches only the
// rows in view, a table and a list that replace their rows a block of markup at a time, and lists whose rows are
// measured as they render, or are components with shadow roots of their own, in a scroller or over the window. Each
// list reaches the service whole, once each and in its order.
for (const [name, location, lists] of [
  ["a grid with a pinned column", "/slickgrid.html?rows=100", [["Item", 100, 0]]],
  ["a React list", "/react-window.html?tasks=100&people=20", [["Task", 100, 0]]],
  ["a table that attaches only the rows in view", "/tabulator.html?rows=200", [["Order", 200, 4]]],
  [
    "a table and a list replaced a block at a time",
    "/clusterize.html?rows=300&entries=250",
    [
      ["Item", 300, 4],
      ["Entry", 250, 0],
    ],
  ],
  ["a list placed in a scroller by a headless virtualizer", "/tanstack-team.html?rows=200", [["Person", 200, 4]]],
  ["a list of components in a virtualizer that scrolls itself", "/lit-team.html?rows=200", [["Person", 200, 4]]],
  [
    "a list placed over the window by a headless virtualizer",
    "/tanstack-team.html?rows=200&window",
    [["Person", 200, 4]],
  ],
  ["a list of components virtualised over the window", "/lit-team.html?rows=200&window", [["Person", 200, 4]]],
]) {
  test(`${name} reaches the service with every row once and in its order`, async (t) => {
    const { session, page, service } = await openPage(t, location);
    await page.waitForFunction(() => "ready" in document.documentElement.dataset);

    await session.extract("Every row");

    const [main] = exchanges(service, "retrieve")[0].capture.frames;
    const texts = textsOf(main);
    for (const [label, count, digits] of lists) {
      const number = (index) => (digits ? String(index).padStart(digits, "0") : String(index));
      const inOrder = Array.from({ length: count }, (_, index) => `${label} ${number(index)}`);
      const pattern = new RegExp(`^${label} ${digits ? `\\d{${digits}}` : "\\d+"}$`);
      assert.deepEqual(
        texts.filter((text) => pattern.test(text)),
        inOrder,
      );
    }
  });
}
