// What the next decision request says that a batch did to the page.

import assert from "node:assert/strict";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { describe, test } from "node:test";
import {
  click,
  decision,
  done,
  openPage,
  scrollViewport,
  selectOption,
  startRig,
  typeText,
} from "../../harness/testing/index.js";

const BUTTON = `<button onclick="this.title += '.'">Go</button>`;
const WIRE_LIMIT_BYTES = 128 * 1024;
const PATIENT = { timeout: 600_000 };

/** Opening the observer's session has a time limit, which a busy machine can miss. Then the batch is run again. */
const MAX_ATTEMPTS = 5;

/**
 * Runs one batch on a fresh load of the page, and answers the `{ observation, baseline }` of the request after it.
 * `prepare` runs after the load.
 */
async function observe({ run, page, service }, batch, prepare = () => {}) {
  const url = page.url();
  for (let attempt = 0; attempt < MAX_ATTEMPTS; attempt++) {
    await page.goto(url);
    await prepare();
    assert.equal((await run([batch, done()], PATIENT)).ok, true);
    const { actionObservation: observation, comparisonBaseline: baseline } = service
      .received("decide")
      .at(-1).perception;
    if (observation) return { observation, baseline };
  }
  assert.fail("the batch was never observed");
}

/**
 * Like `observe`, for facts that a single read past its time limit would leave out, as a busy machine can make it: the
 * batch is run again until the observer has read everything.
 */
async function observeWhole(rig, batch, prepare) {
  for (let attempt = 0; attempt < MAX_ATTEMPTS; attempt++) {
    const observed = await observe(rig, batch, prepare);
    if (observed.observation.completeness.observerErrors === 0) return observed;
  }
  assert.fail("every observation of the batch missed a read");
}

async function openDumpingPage(t, html) {
  const directory = await mkdtemp(path.join(tmpdir(), "galvertine-dump-"));
  t.after(() => rm(directory, { recursive: true }));
  const dump = path.join(directory, "dump.jsonl");
  const rig = await openPage(t, html, { env: { GALVERTINE_SHADOW_OBS_DUMP: dump, GALVERTINE_LOG_LEVEL: "debug" } });
  return { ...rig, readDump: () => readFile(dump, "utf8") };
}

/** The id by which Chrome knows the element that `selector` names, in the page's present document. */
async function backendNodeId(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { root } = await cdp.send("DOM.getDocument", { depth: 0 });
    const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
    return (await cdp.send("DOM.describeNode", { nodeId })).node.backendNodeId;
  } finally {
    await cdp.detach();
  }
}

const isWindowScrollRead = ({ cdpMethod, params }) =>
  cdpMethod === "Runtime.evaluate" && params.args[1]?.expression === "({ x: window.scrollX, y: window.scrollY })";
const recordsOf = (observation, type) => observation.records.filter((record) => record.type === type);
const pick = (object, ...names) => names.map((name) => object[name]);

describe("action observation", { concurrency: 2 }, () => {
  test("a click's changes are reported under it, with the baseline and in the dump", async (t) => {
    const rig = await openDumpingPage(
      t,
      `<input type="checkbox" id="agree"><p id="state">Unsaved</p><main></main>
       <button onclick="
         agree.checked = true;
         state.textContent = 'Clean';
         document.querySelector('main').innerHTML = '<div role=status><p><b>Saved</b> ok</p></div>'">Save</button>`,
    );

    const { observation, baseline } = await observe(rig, click("Save"));

    const [ticked, retitled, added] = observation.records;
    assert.deepEqual(
      observation.records.map((record) => pick(record, "type", "actionRef")),
      ["attribute_changed", "text_changed", "node_added"].map((type) => [type, 0]),
    );
    assert.deepEqual(pick(ticked, "nodeKey", "name", "newValue"), ["body[0]/input[0]", "checked", "true"]);
    assert.deepEqual(pick(retitled, "nodeKey", "oldText", "newText"), ["body[0]/p[0]", "Unsaved", "Clean"]);
    assert.deepEqual(pick(added.node, "role", "text", "visible"), ["status", "Saved ok", true]);

    const [action] = observation.actions;
    assert.ok(action.dispatchSequence < ticked.sequence && added.sequence < action.endSequence);
    assert.deepEqual(pick(action.targetBefore, "nodeKey", "label", "role"), ["body[0]/button[0]", "Save", "button"]);
    assert.equal(observation.completeness.complete, true);
    assert.equal(baseline.baselineId, observation.baselineId);
    const oldNode = (tag) => baseline.nodes.find((node) => node.tag === tag);
    assert.deepEqual(
      [baseline.nodes.length, oldNode("input").attrs.checked, oldNode("p").text],
      [2, "false", "Unsaved"],
    );

    const line = JSON.parse(await rig.readDump());
    assert.deepEqual(Object.keys(line), ["baseline", "decisionId", "observation", "traceId"]);
    assert.deepEqual(pick(line, "decisionId", "traceId"), pick(observation, "decisionId", "runId"));
  });

  test("each action of a batch has its own values, also inside a closed shadow root", async (t) => {
    const rig = await openPage(
      t,
      `<form><label>Name <input value="Ad"></label><select id="size"><option>S<option>L</select></form>
       <div id="host"></div>
       <script>host.attachShadow({ mode: "closed" }).innerHTML = "<button id='inner'>Hidden away</button>"</script>`,
    );

    const { observation } = await observe(rig, [
      typeText("Name", "Ada"),
      selectOption("#size", "L"),
      click("Hidden away"),
    ]);

    const [typed, selected, clicked] = observation.actions;
    assert.deepEqual([typed.targetBefore.value, typed.targetAfter.value], ["Ad", "Ada"]);
    assert.deepEqual(typed.targetAfter.relationships.form, ["body[0]/form[0]"]);
    assert.equal(selected.targetAfter.value, "L");
    assert.deepEqual(
      observation.records.filter(({ name }) => name === "selected").map((item) => pick(item, "actionRef", "newValue")),
      [
        [1, "false"],
        [1, "true"],
      ],
    );
    assert.equal(clicked.targetAfter.nodeKey, "body[0]/div[0]/S>button[0]");
    assert.equal(clicked.targetClosedShadowBoundaryNodeKey, "body[0]/div[0]");
  });

  test("of a password only the length is reported, even when its attributes cannot be read", async (t) => {
    const rig = await openDumpingPage(
      t,
      `<input type="password" aria-label="Password" oninput="
         this.setAttribute('value', this.value);
         token.value = ['csrf', 'token', this.value.length].join('-')">
       <input type="hidden" id="token">`,
    );
    const secrets = /hunter2|csrf-token/;

    for (const failsToReadAttributes of [false, true]) {
      if (failsToReadAttributes) rig.host.intercept.fail("DOM.getAttributes", { times: Infinity });
      const sent = await observe(rig, typeText("Password", "hunter2!"));

      assert.equal(await rig.page.inputValue("#token"), "csrf-token-8");
      assert.deepEqual(
        sent.observation.records.map((record) => pick(record, "type", "valueLength")),
        [["masked_input", 8]],
      );
      assert.doesNotMatch(JSON.stringify(sent), secrets);
      if (failsToReadAttributes) assert.ok(sent.observation.completeness.observerErrors > 0);
    }

    assert.doesNotMatch(await rig.readDump(), secrets);
    await rig.host.stop();
    assert.ok((await rig.logs()).some(({ fields }) => fields.message === "ActionObservationV2 sealed action"));
    for (const name of (await readdir(rig.logDirectory)).filter((file) => /\.(log|jsonl)$/.test(file))) {
      assert.doesNotMatch(await readFile(path.join(rig.logDirectory, name), "utf8"), secrets, name);
    }
  });

  test("a skipped click has its reason, and a click on a scrolled page its hit test", async (t) => {
    const rig = await openPage(t, `<div style="height: 1300px"></div><button>Far</button><p style="height: 900px">`);
    const missing = (request) => {
      const action = click("Far")(request);
      const gone = { selector: "#gone", locatorSteps: [{ op: "locator", selector: "#gone" }] };
      return { ...action, target: { label: "Gone", tag: "button", inShadowRoot: false, insideFrame: false, ...gone } };
    };

    const skipped = (await observe(rig, [missing, click("Far")])).observation.actions.at(-1);
    assert.deepEqual(pick(skipped, "ref", "status", "dispatchSequence"), [1, "skipped", undefined]);
    assert.equal(skipped.execution.safeError, "an earlier action in the batch failed");

    const { observation } = await observeWhole(rig, click("Far"), () => rig.page.evaluate("scrollTo(0, 1100)"));
    // Where the button lies in the viewport, the page has the tall block above it.
    const button = await backendNodeId(rig.page, "button");
    assert.equal(observation.actions[0].targetBefore.hitTestNodeKey, `bn:${button}`);
    // The button was in view, so neither the captures nor the click moved the page.
    assert.equal(await rig.page.evaluate("scrollY"), 1100);

    // Without the window's scroll, the point in the viewport names no place in the document: no element is told hit,
    // not even the block that the point would find were the window at its top.
    rig.host.intercept.fail(isWindowScrollRead, { times: Infinity });
    const unscrolled = await observe(rig, click("Far"), () => rig.page.evaluate("scrollTo(0, 640)"));
    const { targetBefore } = unscrolled.observation.actions[0];
    assert.deepEqual(pick(targetBefore, "hitTestNodeKey", "nodeKey"), [undefined, "body[0]/button[0]"]);
    assert.ok(unscrolled.observation.completeness.observerErrors > 0);
  });

  test("a cross-site link replaces the document, and no change is made up from reused node ids", async (t) => {
    const rig = await startRig(t);
    const body = (name) => `<div class="${name}"><p class="${name}">`.repeat(20);
    const there = rig.site.crossSiteUrl(rig.site.page(body("there")));
    const driven = { ...rig, ...(await rig.open(`<a href="${there}">Leave</a>${body("here")}`)) };

    const { observation } = await observe(driven, click("Leave"));

    assert.deepEqual(pick(observation.completeness, "documentReplaced", "complete"), [true, false]);
    assert.deepEqual(observation.records, []);
    assert.equal(observation.final.url, there);
    assert.equal(observation.actions[0].targetAfter.connected, false);
  });

  test("a viewport scroll reports the rows that entered and left", async (t) => {
    const rows = Array.from({ length: 100 }, (_, row) => `<li style="height: 50px">Row ${row}</li>`);
    const rig = await openPage(t, `<body style="margin: 0"><ul style="margin: 0">${rows.join("")}</ul>`);

    const { observation } = await observe(rig, scrollViewport("down"));

    const [{ before, after, viewport }] = recordsOf(observation, "scroll");
    const height = await rig.page.evaluate("innerHeight");
    assert.deepEqual([before.y, after.targetNodeKey, viewport.surface.kind], [0, "__root__", "page"]);
    assert.deepEqual(viewport.exited[0], { nodeKey: "body[0]/ul[0]/li[0]", label: "Row 0", role: "listitem" });
    assert.equal(viewport.exitedCount, Math.floor(after.y / 50));
    assert.equal(viewport.entered[0].label, `Row ${Math.ceil(height / 50)}`);
    assert.equal(viewport.entered.length, Math.min(viewport.enteredCount, 8));
  });

  test("20,000 mutations give an incomplete observation within its limit", async (t) => {
    const rig = await openPage(
      t,
      `<button onclick="for (let i = 0; i < 20000; i++) this.setAttribute('data-count', i)">Flood</button>`,
    );

    const { observation } = await observe(rig, click("Flood"));

    assert.equal(observation.completeness.complete, false);
    assert.ok(observation.completeness.droppedRecords > 0 && observation.records.length > 0);
    assert.ok(Buffer.byteLength(JSON.stringify(observation)) <= WIRE_LIMIT_BYTES);
  });

  test("an observation that is not acknowledged fails the operation", async (t) => {
    const { run, service } = await openPage(t, BUTTON);
    const wrong = { version: 1, batchId: "v2batch:other", baselineId: "v2base:other" };

    for (const [actionObservationAck, fault] of [
      [undefined, "response is missing its acknowledgement"],
      [wrong, "acknowledgement mismatch for batch v2batch:"],
    ]) {
      const refuseWhenObserved = (request) => {
        if (request.perception.actionObservation) return decision(done(), { actionObservationAck });
        service.script("decide", refuseWhenObserved);
        return click("Go");
      };
      await assert.rejects(run([refuseWhenObserved], PATIENT), {
        message: new RegExp(`native action execution failed: V2 authoritative observation ${fault}`),
      });
    }
  });

  test("twenty batches, some of them cancelled, leave nothing behind in the SDK", async (t) => {
    const { run, host, service, assertHeld } = await openPage(t, BUTTON);
    const heldBefore = host.held();
    const isShadow = (cdpMethod) => (request) =>
      request.name === "bridge/callLifecycleAware" && request.cdpMethod === cdpMethod;
    const cancelPoints = [
      isShadow("CSS.enable"),
      ({ name, params }) => name === "bridge/subscribe" && params.event === "CSS.fontsUpdated",
      isShadow("DOM.getNodeForLocation"),
      ({ name, params }) => name === "bridge/unsubscribe" && params.subscriptionId.startsWith("obsv2:"),
    ];

    await run([...Array(12).fill(click("Go")), done()], PATIENT);
    service.always("decide", click("Go"));
    for (const point of [...cancelPoints, ...cancelPoints]) {
      const gate = host.intercept.hold(point);
      const cancellation = new AbortController();
      const result = run([], { signal: cancellation.signal, ...PATIENT });
      await gate.reached;
      cancellation.abort();
      await assert.rejects(result, { name: "AbortError" });
      await host.hello(); // Once this is answered, the runtime has read the cancel.
      gate.resume();
    }

    await assertHeld(heldBefore);
  });
});
