import assert from "node:assert/strict";
import { EventEmitter, once } from "node:events";
import { after, before, test } from "node:test";
import { Bridge } from "../../harness/sdk-host/bridge.js";
import { CHROME_PATH } from "../../harness/sdk-host/index.js";

const wrapper = (kind, fields) => ({ $galvertineBridge: kind, ...fields });
const fn = (source) => wrapper("function", { source });
const throughJson = (value) => JSON.parse(JSON.stringify(value));

const events = new EventEmitter();
const bridge = new Bridge(({ subscriptionId, args }) => events.emit(subscriptionId, ...args));
const ask = async (name, params) => throughJson((await bridge.serve(`bridge/${name}`, params)).json);
const call = (target, method, ...args) => ask("call", { target, method, args });
const release = async (...targets) => (await ask("release", { targets })).released;
const real = (reference) => bridge.references.resolve(reference);

let browser;
before(async () => {
  const chromium = await ask("get", { target: await ask("root", { name: "playwright" }), property: "chromium" });
  browser = await call(chromium, "launch", { executablePath: CHROME_PATH });
});
after(() => bridge.close());

async function openPage(t, html) {
  const context = await call(browser, "newContext");
  const page = await call(context, "newPage");
  const realContext = real(context);
  t.after(() => realContext.close());
  if (html) await real(page).setContent(html);
  const aware = (target, method, args, generations) =>
    ask("callLifecycleAware", { page, target, method, args, ...generations });
  return { context, page, aware };
}

test("malformed requests are refused", async () => {
  const cases = [
    ["teleport", {}, "METHOD_NOT_FOUND"],
    ["root", { name: "process" }, "BRIDGE_BAD_REQUEST"],
    ["call", { target: browser, method: "version" }, "BRIDGE_BAD_REQUEST"],
    ["get", { target: browser, property: "x", extra: 1 }, "BRIDGE_BAD_REQUEST"],
    ["call", { target: browser, method: "fly", args: [] }, "BRIDGE_BAD_REQUEST"],
    ["get", { target: { ...browser, kind: "Page" }, property: "x" }, "BRIDGE_BAD_REQUEST"],
    ["get", { target: { ...browser, id: "ref-0" }, property: "x" }, "BRIDGE_UNKNOWN_REFERENCE"],
    ["pageCaptureState", { page: browser }, "BRIDGE_BAD_REQUEST"],
  ];
  for (const [name, params, code] of cases) await assert.rejects(ask(name, params), { code }, JSON.stringify(params));
});

test("values survive the way there and back", async () => {
  const values = [
    { list: [1.5, null, "é", true], missing: wrapper("undefined") },
    wrapper("bigint", { value: "18446744073709551616" }),
    wrapper("nonFiniteNumber", { value: "-Infinity" }),
    wrapper("date", { value: "2020-01-02T03:04:05.000Z" }),
    wrapper("regexp", { source: "a+", flags: "gi" }),
    wrapper("error", { name: "TypeError", message: "no" }),
    browser,
  ];
  assert.deepEqual(await ask("invoke", { function: fn("async (...all) => all"), args: values }), values);

  const slice = (offset, length) => wrapper("attachment", { offset, length });
  const swap = { function: fn("(a, b) => [b, a]"), args: [slice(0, 2), slice(3, 3)] };
  assert.deepEqual(await bridge.serve("bridge/invoke", swap, Buffer.from("ab-cde")), {
    json: [slice(0, 3), slice(3, 2)],
    attachment: Buffer.from("cdeab"),
  });
  await assert.rejects(bridge.serve("bridge/invoke", swap, Buffer.from("ab")), { code: "BRIDGE_BAD_REQUEST" });

  const options = bridge.references.lend({ locale: "de", screen: { width: 1 } });
  assert.deepEqual(await ask("ownProperties", { target: options }), { locale: "de", screen: { width: 1 } });
});

test("a script is called whether it comes as a function or as text", async (t) => {
  const { page } = await openPage(t, "<title>T</title><p>text</p>");
  const cases = [
    [fn("(n) => document.title + n"), "T1"],
    ["async (n) => document.title + n;\n", "T1"],
    ["document.title // an expression", "T"],
    ["(() => document.title)()", "T"],
    ["var twice = document.title.repeat(2); twice", "TT"],
    [fn(`() => ({ a: { constructor: 1, prototype: 2, $galvertineBridge: "undefined", b: 3 } })`), { a: { b: 3 } }],
  ];
  for (const [script, expected] of cases) assert.deepEqual(await call(page, "evaluate", script, 1), expected);
  assert.equal(await call(await call(page, "locator", "p"), "evaluate", "(p, n) => p.textContent + n", 1), "text1");
});

test("references have exact kinds, stable ids, and last until their last release", async (t) => {
  const { context, page } = await openPage(t, "<p>text</p>");
  const heldBefore = bridge.held().references;
  const element = await call(page, "evaluateHandle", fn("() => document.body"));
  const handedOut = {
    ElementHandle: element,
    JSHandle: await call(page, "evaluateHandle", fn("() => null")),
    Locator: await call(page, "locator", "p"),
    FrameLocator: await call(page, "frameLocator", "iframe"),
    Frame: await call(page, "mainFrame"),
    Mouse: await ask("get", { target: page, property: "mouse" }),
    Keyboard: await ask("get", { target: page, property: "keyboard" }),
    BrowserContext: await call(page, "context"),
  };
  for (const [kind, reference] of Object.entries(handedOut)) assert.equal(reference.kind, kind);
  assert.deepEqual(handedOut.BrowserContext, context);

  const handle = real(element);
  assert.equal(await release(...Object.values(handedOut), element), 8);
  assert.deepEqual(bridge.held().references, heldBefore);
  await assert.rejects(call(element, "textContent"), { code: "BRIDGE_UNKNOWN_REFERENCE" });
  await assert.rejects(handle.textContent());

  const realPage = real(page);
  assert.equal(await release(page, context), 2);
  assert.equal(await realPage.textContent("p"), "text");
});

test("a browser's end is its one event besides CDP's, and it hands out nothing", async (t) => {
  const { context } = await openPage(t);
  await assert.rejects(ask("subscribe", { target: context, event: "close", subscriptionId: "context" }), {
    code: "BRIDGE_BAD_REQUEST",
  });
  const chromium = await ask("get", { target: await ask("root", { name: "playwright" }), property: "chromium" });
  const doomed = await call(chromium, "launch", { executablePath: CHROME_PATH });
  await ask("subscribe", { target: doomed, event: "disconnected", subscriptionId: "end" });
  const before = bridge.held().references;

  const ended = once(events, "end");
  await real(doomed).close();
  assert.deepEqual(await ended, []);
  assert.deepEqual(bridge.held().references, before);
  await ask("unsubscribe", { subscriptionId: "end" });
  await release(doomed, chromium);
});

test("a page's CDP session forwards events until unsubscribed, and is detached by its release", async (t) => {
  const { context, page, aware } = await openPage(t);
  const session = await call(context, "newCDPSession", page);
  await ask("subscribe", { target: session, event: "Runtime.consoleAPICalled", subscriptionId: "log" });
  await ask("subscribe", { target: session, event: "No.suchEvent", subscriptionId: "none" });
  assert.deepEqual(bridge.held().subscriptions, ["No.suchEvent", "Runtime.consoleAPICalled"]);
  const logged = [];
  events.on("log", ({ args }) => logged.push(args[0].value));
  await call(session, "send", "Runtime.enable");
  await call(session, "send", "Runtime.evaluate", { expression: "console.log('heard')" });
  assert.deepEqual(await ask("unsubscribe", { subscriptionId: "log" }), { removed: true });
  assert.deepEqual(await ask("unsubscribe", { subscriptionId: "log" }), { removed: false });
  await call(session, "send", "Runtime.evaluate", { expression: "console.log('unheard')" });
  assert.deepEqual(logged, ["heard"]);

  const realSession = real(session);
  assert.equal(bridge.held().cdpSessions, 1);
  await release(session);
  assert.equal(bridge.held().cdpSessions, 0);
  await assert.rejects(realSession.send("Runtime.enable"));

  const detached = await call(context, "newCDPSession", page);
  await call(detached, "detach");
  await assert.rejects(aware(detached, "send", ["Page.enable"]), { code: "BRIDGE_CDP_SESSION_DETACHED" });
  assert.equal(await release(detached), 1);
});

test("a CDP answer goes back as its own text, unless a page put a name there that the bridge drops", async (t) => {
  const { context, page } = await openPage(t);
  const session = await call(context, "newCDPSession", page);
  t.after(() => release(session));
  const evaluate = (expression) =>
    bridge.serve("bridge/call", {
      target: session,
      method: "send",
      args: ["Runtime.evaluate", { expression, returnByValue: true }],
    });

  const plain = await evaluate("({ list: [1, 'two'], nested: { three: 3 } })");
  assert.deepEqual(JSON.parse(plain.text), plain.json);
  assert.deepEqual(plain.json.result.value, { list: [1, "two"], nested: { three: 3 } });

  for (const name of ["$galvertineBridge", "__proto__", "prototype", "constructor"]) {
    const forged = await evaluate(`JSON.parse('{"kept": 1, ${JSON.stringify(name)}: "reference"}')`);
    assert.equal(forged.text, undefined, name);
    assert.deepEqual(forged.json.result.value, { kept: 1 }, name);
  }
});

test("a flat session reaches an auto-attached target and ends with it or with its parent", async (t) => {
  const parent = await call(browser, "newBrowserCDPSession");
  await ask("subscribe", { target: parent, event: "Target.attachedToTarget", subscriptionId: "attached" });
  const autoAttach = { autoAttach: true, waitForDebuggerOnStart: false, flatten: true, filter: [{ type: "page" }] };
  await call(parent, "send", "Target.setAutoAttach", autoAttach);
  async function attach() {
    const [[{ sessionId }], { page }] = await Promise.all([once(events, "attached"), openPage(t, "<title>T</title>")]);
    return { page, sessionId, flat: await ask("createFlatCdpSession", { parent, sessionId }) };
  }
  const detached = { code: "BRIDGE_CDP_SESSION_DETACHED" };
  const waitForEver = (flat) =>
    call(flat, "send", "Runtime.evaluate", { expression: "new Promise(() => {})", awaitPromise: true });

  const first = await attach();
  await ask("subscribe", { target: first.flat, event: "Runtime.executionContextCreated", subscriptionId: "context" });
  await Promise.all([once(events, "context"), call(first.flat, "send", "Runtime.enable")]);
  const title = await call(first.flat, "send", "Runtime.evaluate", { expression: "document.title" });
  assert.equal(title.result.value, "T");
  await Promise.all([assert.rejects(waitForEver(first.flat)), call(first.page, "close")]);
  await assert.rejects(call(first.flat, "send", "Page.enable"), detached);
  await assert.rejects(ask("createFlatCdpSession", { parent, sessionId: first.sessionId }), detached);

  const second = await attach();
  await call(second.flat, "detach");
  await assert.rejects(call(second.flat, "send", "Page.enable"), detached);

  const third = await attach();
  await Promise.all([assert.rejects(waitForEver(third.flat), detached), call(parent, "detach")]);
  assert.equal(bridge.held().cdpSessions, 0);
});

test("the capture state describes frames, and its generations pin calls to their documents", async (t) => {
  const { page, aware } = await openPage(
    t,
    `<p></p><div><template shadowrootmode="open"><b></b><span><iframe srcdoc="one"></iframe></span></template></div>`,
  );
  const framesBefore = bridge.held().references.Frame ?? 0;
  const { status, pageGeneration, frames } = await ask("pageCaptureState", { page });
  const [main, child] = frames;
  assert.deepEqual([status, main.isMain, child.isMain], ["active", true, false]);
  assert.deepEqual([child.ownerKey, child.parentFrame], ["0/1/1/1s/0", main.frame]);
  assert.equal(bridge.held().references.Frame, framesBefore + 2);

  const evaluateIn = ({ frame, generation }, script) =>
    aware(frame, "evaluate", [script], { pageGeneration, frameGeneration: generation });
  await evaluateIn(main, "() => history.pushState(null, '', '#moved')");
  assert.equal(await evaluateIn(child, "() => document.body.textContent"), "one");

  const replaced = { code: "BRIDGE_DOCUMENT_REPLACED" };
  await real(child.frame).goto("about:blank");
  await assert.rejects(evaluateIn(child, "() => 1"), replaced);
  await evaluateIn(main, "() => document.querySelector('div').remove()");
  await assert.rejects(evaluateIn(child, "() => 1"), { code: "BRIDGE_FRAME_DETACHED" });
  const started = real(page).waitForEvent("console", (message) => message.text() === "started");
  const neverEnding = aware(page, "evaluate", ["() => new Promise(() => console.log('started'))"]);
  await started;
  await Promise.all([assert.rejects(neverEnding, replaced), real(page).goto("data:text/html,next")]);
  await assert.rejects(evaluateIn(main, "() => 1"), replaced);
});

test("a crash interrupts calls that would never be answered", async (t) => {
  const { context, page, aware } = await openPage(t);
  const session = await call(context, "newCDPSession", page);
  const crashed = { code: "BRIDGE_PAGE_CRASHED" };
  await assert.rejects(aware(session, "send", ["Page.crash"]), crashed);
  await assert.rejects(aware(session, "send", ["Page.enable"]), crashed);
  assert.equal((await ask("pageCaptureState", { page })).status, "crashed");
  assert.equal((await ask("pageResolveLive", { page, successorWaitMs: 0 })).outcome, "crashed");
  assert.equal(await release(session), 1);
});

test("a closed page is reported as such, and its reference moves to a successor", async (t) => {
  const { context, page, aware } = await openPage(t);
  const resolveLive = (successorWaitMs) => ask("pageResolveLive", { page, successorWaitMs });
  assert.equal((await resolveLive(0)).outcome, "active");

  const closed = { code: "BRIDGE_PAGE_CLOSED" };
  await Promise.all([
    assert.rejects(call(page, "evaluate", fn("() => new Promise(() => {})")), closed),
    real(page).close(),
  ]);
  await assert.rejects(call(context, "newCDPSession", page), closed);
  await assert.rejects(aware(page, "title", []), closed);
  assert.deepEqual(await resolveLive(1), { outcome: "none", oldStatus: "closed", pagesTotal: 0, pagesLive: 0 });

  const [report, successor] = await Promise.all([resolveLive(600_000), real(context).newPage()]);
  assert.equal(report.outcome, "rebound");
  assert.equal(real(page), successor);
});
