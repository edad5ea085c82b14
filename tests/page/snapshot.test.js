import assert from "node:assert/strict";
import { test } from "node:test";
import { TRANSPORT, beginScan, scanViewport, scripts } from "./scan.js";
import { CONTAINER_KEY, useBrowser } from "./support.js";

const browser = useBrowser();
const NESTED_PAGE = `<main style="padding: 20px">${"<section><div><div>".repeat(12)}<p>Dé 😀</p></main>`;

const oneShot = (page, request) => page.evaluate(scripts.codec, { cands: [], ...request });
const parsed = async (answer) => JSON.parse((await answer).json);

/** Hands the live collector the elements with these ids, each under its id as path. */
function observe(page, ids, selector) {
  const feed = ([key, paths, common]) =>
    window[Symbol.for(key)].__unifiedCaptureCollector__.observe(
      paths.map((path) => ({ element: document.getElementById(path), path, selector: common ?? `#${path}` })),
    );
  return page.evaluate(feed, [CONTAINER_KEY, ids, selector]);
}

test("a one-shot snapshot holds the whole document with its relations", async (t) => {
  const page = await browser.open(
    t,
    `<label for="name"> Name <i hidden>x</i><input id="name"></label><b id="twin"></b><b id="twin"></b><div id="host"></div>
     <script>
       host.attachShadow({ mode: "open", delegatesFocus: true }).innerHTML = "<p><a>Link</a></p>";
       const gone = () => {};
       host.addEventListener("click", () => {});
       host.addEventListener("keyup", gone);
       host.removeEventListener("keyup", gone);
     </script>`,
  );
  const cands = [{ selector: "#twin", path: "html[1]>body[1]>b[2]" }, { selector: "#absent" }];
  const { nodes, selToKey, collidingSelectors } = await parsed(oneShot(page, { cands, PROPS: ["display"] }));
  assert.deepEqual([selToKey, collidingSelectors], [{ "#twin": "body[0]/b[1]" }, { "#twin": true }]);

  const { rect, propertyRoot, ...label } = nodes["body[0]/label[0]"];
  assert.ok(rect.right > rect.left && propertyRoot >= 0);
  assert.deepEqual(label, {
    key: "body[0]/label[0]",
    nodeType: 1,
    tagName: "LABEL",
    ns: "",
    attrs: { for: "name" },
    style: { display: "inline" },
    textContent: " Name x",
    innerText: "Name ",
    childKeys: ["body[0]/label[0]/i[0]", "body[0]/label[0]/input[0]"],
    parentKey: "body[0]",
    qsControl: "body[0]/label[0]/input[0]",
    selector: 'label[for="name"]',
  });
  const host = nodes["body[0]/div[0]"];
  assert.deepEqual([host.listeners, host.filterListeners], [{ click: 1, keyup: 0 }, { click: 1 }]);
  assert.deepEqual([host.shadowChildKeys, host.shadowDelegatesFocus], [["body[0]/div[0]/S>p[0]"], true]);
  assert.equal(nodes["body[0]/div[0]/S>p[0]/a[0]"].rootShadowHostKey, "body[0]/div[0]");
  assert.deepEqual(nodes.__root__.childKeys, ["head[0]", "body[0]"]);
});

test("a record's style holds each requested name as the computed style answers it", async (t) => {
  const page = await browser.open(
    t,
    '<b id="b" style="float: left; pointer-events: none; -webkit-user-select: none; text-decoration: underline"></b>',
  );
  const PROPS = ["display", "pointerEvents", "webkitUserSelect", "cssFloat", "textDecorationLine", "noSuchProperty"];
  const { nodes } = await parsed(oneShot(page, { PROPS }));
  const expected = await page.evaluate((names) => {
    const style = getComputedStyle(document.getElementById("b"));
    return Object.fromEntries(names.map((name) => [name, style[name] ?? ""]));
  }, PROPS);
  assert.deepEqual(nodes["body[0]/b[0]"].style, expected);
  assert.deepEqual(Object.values(expected), ["block", "none", "none", "left", "underline", ""]);
});

test("long keys are bounded and stay apart; text is cut at 1000 units", async (t) => {
  const page = await browser.open(t, `${"<div>".repeat(100)}<p>${"x".repeat(999)}😀`);
  const { nodes } = await parsed(oneShot(page));
  const keys = Object.keys(nodes).filter((key) => key.includes("div"));
  assert.equal(keys.length, 101);
  const deepest = keys.find((key) => key.endsWith("p[0]"));
  assert.match(deepest, /^body\[0\].{240}#[0-9a-f]{16}#.{247}$/);
  assert.equal(nodes[deepest].textContent, `${"x".repeat(999)}\ud83d`);
});

test("the rendered text of html and body is the engine's, also where either shows more than the block they hold", async (t) => {
  const block = "<main>Lead <p>One</p><div>Two <span>three</span></div></main>";
  const pages = {
    "one block": block,
    "comments, scripts and collapsing space around it": `<html> <!-- a --> <head></head>\n<body>\n <!-- b --> ${block}\n<script>;</script> </body></html>`,
    "space kept around it": `<body style="white-space: pre">  ${block}  </body>`,
    "a head that shows its title": `<head><style>head, title { display: block }</style><title>Title</title></head>${block}`,
    "a second block": `${block}<footer>Foot</footer>`,
    "text beside it": `Loose ${block}`,
    "body not rendered": `<style>body { display: none }</style>${block}`,
    "a shadow root on body that shows none of it": `${block}<script>document.body.attachShadow({ mode: "open" })</script>`,
  };
  for (const [name, markup] of Object.entries(pages)) {
    const page = await browser.open(t, markup);
    const { nodes } = await parsed(oneShot(page));
    const engine = await page.evaluate(() =>
      [document.documentElement, document.body, document.body.firstElementChild].map((element) =>
        element.innerText.slice(0, 1000),
      ),
    );
    const wrapped = Object.keys(nodes).find((key) => /^body\[0\]\/[a-z]+\[0\]$/.test(key));
    const read = (key) => nodes[key].innerText ?? nodes[key].textContent ?? "";
    assert.deepEqual([read("__root__"), read("body[0]"), read(wrapped)], engine, name);
  }
});

test("the live collector expands subtrees and id references, and only links ancestors", async (t) => {
  const page = await browser.open(
    t,
    '<ul><li>other</li><li id="a" aria-describedby="tip"><b></b></li></ul><p id="tip"><i></i></p><p id="b"></p>',
  );
  const scan = await beginScan(page);
  await observe(page, ["a"], "shared");
  await observe(page, ["b"], "shared");
  const { nodes, selToKey, collidingSelectors } = await parsed(scan.finalize());
  const below = (keys) => keys.split(" ").map((key) => `body[0]/${key}`);
  assert.deepEqual(
    Object.keys(nodes).sort(),
    ["__root__", "body[0]", ...below("p[0] p[0]/i[0] p[1] ul[0] ul[0]/li[1] ul[0]/li[1]/b[0]")].sort(),
  );
  assert.deepEqual(nodes["body[0]"].childKeys, below("ul[0] p[0] p[1]"));
  assert.deepEqual([selToKey, collidingSelectors], [{ shared: "body[0]/ul[0]/li[1]" }, { shared: true }]);
});

test("a subtree that changed between batches is expanded again", async (t) => {
  const changes = {
    "a new child": [
      () => document.querySelector("b").append(document.createElement("u")),
      ({ childKeys }) => childKeys[0],
    ],
    "a new listener": [() => document.querySelector("b").addEventListener("click", () => {}), (b) => b.listeners],
    "a new handler": [() => void (document.querySelector("b").onclick = () => {}), (b) => b.onProps],
    "a new shadow root": [
      () => void document.querySelector("span").attachShadow({ mode: "open" }),
      (_, span) => span.shadowChildKeys,
    ],
    "a new id target": [
      () => void (document.querySelector("hr").id = "later"),
      (_, __, nodes) => nodes["body[0]/hr[0]"],
    ],
  };
  for (const [name, [change, evidence]] of Object.entries(changes)) {
    const page = await browser.open(
      t,
      '<div id="outer"><p id="inner"><b aria-controls="later"></b><span></span></div><hr>',
    );
    const scan = await beginScan(page);
    await observe(page, ["inner"]);
    await page.evaluate(change);
    await observe(page, ["outer"]);
    const { nodes } = await parsed(scan.finalize());
    assert.ok(evidence(nodes["body[0]/div[0]/p[0]/b[0]"], nodes["body[0]/div[0]/p[0]/span[0]"], nodes), name);
  }
});

test("the collector refuses what breaks its contract", async (t) => {
  const page = await browser.open(t, '<p id="a"></p>');
  const codec = (request) => page.evaluate(scripts.codec, request);
  const refuses = (answer, reason) => assert.rejects(answer, new RegExp(`PERCEPTION_SCAN_CAPTURE_INVALID ${reason}`));

  await refuses(codec({ op: "finalize" }), "collector is not prepared");
  await refuses(page.evaluate(scripts.prepare), "collector is not prepared");
  await refuses(codec({ op: "other" }), "unknown operation=other");
  await refuses(codec({ op: "prepare", compactTransport: "zip" }), "unknown compact transport");

  const scan = await beginScan(page);
  await refuses(codec({ op: "observe-live", cands: [{ path: "a" }] }), "live candidate is missing its Element");
  await observe(page, ["a"]);
  await refuses(observe(page, ["a"]), "duplicate candidate path=a");
  await refuses(codec({ op: "finalize" }), "compact transport mismatch");
  assert.deepEqual(await scan.finalize(), await scan.finalize());
  await refuses(observe(page, ["a"]), "collector was already finalized");
});

// Between batches a path keeps the node that its first record described, but for a record that stands in place of the
// earlier one: the page has put another element there, which the snapshot then describes.
for (const [standsFor, expected] of [
  [undefined, ["First", 8]],
  [{ path: "p", isLeft: false }, ["Second", 40]],
]) {
  test(`the node of a path, after a later record ${standsFor ? "that stands for" : "beside"} the first`, async (t) => {
    const page = await browser.open(t, '<p style="margin: 0">First</p>');
    const scan = await beginScan(page);
    const feed = ([key, given]) => {
      const candidate = { element: document.querySelector("p"), path: "p", selector: "p", isRetaken: true };
      window[Symbol.for(key)].__unifiedCaptureCollector__.observe([{ ...candidate, standsFor: given }]);
    };
    await page.evaluate(feed, [CONTAINER_KEY, undefined]);
    await page.evaluate(() => {
      const made = Object.assign(document.createElement("p"), { textContent: "Second" });
      made.style.margin = "40px 0 0";
      document.querySelector("p").replaceWith(made);
    });
    await page.evaluate(feed, [CONTAINER_KEY, standsFor]);

    const { nodes, pathToKey } = JSON.parse((await scan.finalize()).json);
    const { textContent, rect } = nodes[pathToKey.p];
    assert.deepEqual([textContent, rect.top], expected);
  });
}

// A record that stands for the earlier one of the same element, as when rows loaded above it moved it down: its node
// is described anew, with the children that it lists and what they read now, not only what an earlier batch saw.
for (const count of ["9", "18"]) {
  test(`the node of an element that stands for its own earlier record lists its children, reading ${count}`, async (t) => {
    const page = await browser.open(t, '<div id="rows"></div><button id="more">Load <b>9</b></button>');
    const scan = await beginScan(page);
    const feed = ([key, given]) => {
      const candidate = { element: document.getElementById("more"), path: "more", selector: "#more", isRetaken: true };
      window[Symbol.for(key)].__unifiedCaptureCollector__.observe([{ ...candidate, standsFor: given }]);
    };
    await page.evaluate(feed, [CONTAINER_KEY, undefined]);
    await page.evaluate((now) => {
      document.getElementById("rows").style.height = "300px";
      if (now !== "9") document.querySelector("b").textContent = now;
    }, count);
    await page.evaluate(feed, [CONTAINER_KEY, { path: "more", isLeft: false }]);

    const { nodes, pathToKey } = JSON.parse((await scan.finalize()).json);
    const button = nodes[pathToKey.more];
    const [bold] = button.childKeys.map((key) => nodes[key]);
    assert.deepEqual(
      [button.textContent, button.rect.top >= 300, bold?.tagName, bold?.textContent, bold?.parentKey],
      [`Load ${count}`, true, "B", count, pathToKey.more],
    );
  });
}

test("the finished snapshot read in parts joins to the answer of finalize, each pair of surrogates kept whole", async (t) => {
  const page = await browser.open(t, '<p id="a">😀😀😀 Dé</p><p id="b">😀</p>');
  const codec = (request) => page.evaluate(scripts.codec, { compactTransport: TRANSPORT, ...request });
  const scan = await beginScan(page);
  await observe(page, ["a", "b"]);
  const whole = await scan.finalize();
  const { json, ...members } = whole;

  // Cuts that fall inside the first pair of surrogates and just after it, and parts of a third and of the whole: a split
  // pair would read as two lone surrogates, which the host reads as U+FFFD.
  const pair = json.search(/[\ud800-\udbff]/);
  for (const partChars of [pair + 1, pair + 2, Math.ceil(json.length / 3), json.length]) {
    const parts = [];
    for (let from = 0; from !== null;) {
      const { json: part, next, ...rest } = await codec({ op: "finalize-part", from, partChars });
      assert.deepEqual(rest, members);
      assert.ok(part.length <= partChars && part.length > 0 && !/^[\udc00-\udfff]|[\ud800-\udbff]$/.test(part));
      assert.ok(next === null || next === from + part.length);
      parts.push(part);
      from = next;
    }
    assert.equal(parts.join(""), json, `parts of ${partChars}`);
    if (partChars === pair + 1) assert.equal(parts[0].length, pair);
  }
  assert.deepEqual(await scan.finalize(), whole);
  const refuses = (request) => assert.rejects(codec(request), /PERCEPTION_SCAN_CAPTURE_INVALID a part needs/);
  for (const request of [{ from: 0, partChars: 1 }, { from: -1, partChars: 8 }, { partChars: 8 }, { from: 0 }]) {
    await refuses({ op: "finalize-part", ...request });
  }
});

test("the property graph interns names and objects", async (t) => {
  const page = await browser.open(
    t,
    `<p id="a"></p><p id="b"></p>
     <script>a.model = b.model = { constructor: 1, items: [b, 0], run() {} }; a.model.self = a.model</script>`,
  );
  const { nodes, propertyGraph } = await parsed(oneShot(page));
  const edgesOf = (id) => propertyGraph.objects[id][1].map(([name, ...rest]) => [propertyGraph.keys[name], ...rest]);
  const [a, b] = ["body[0]/p[0]", "body[0]/p[1]"].map((key) => edgesOf(nodes[key].propertyRoot));
  const model = a[0][3];
  const items = edgesOf(model)[0][3];
  assert.deepEqual(a, b);
  assert.deepEqual(edgesOf(model), [
    ["items", 9, 1, items],
    ["run", 7, 1],
    ["self", 8, 1, model],
  ]);
  assert.deepEqual(edgesOf(items), [
    ["0", 10, 1, "b"],
    ["1", 3, 0],
  ]);
});

test("running out of a budget costs the graph and not the scan", async (t) => {
  const cases = [
    ["array-index-budget", "(a.list = [])[1000001] = 1", {}],
    ["element-id-length-budget", '(a.other = document.createElement("p")).id = "x".repeat(16385)', {}],
    ["serialized-byte-budget", "", { __testMaxPropertyGraphEnrichedBytes: 3000 }],
  ];
  for (const [reason, setUp, request] of cases) {
    const page = await browser.open(t, `<p id="a"></p><p id="b"></p><script>${setUp}</script>`);
    const scan = await beginScan(page, request);
    await observe(page, ["a"]);
    await observe(page, ["b"]);
    const { json, graphStats } = await scan.finalize();
    const snapshot = JSON.parse(json);
    assert.deepEqual([graphStats.truncated, graphStats.reason, graphStats.objects], [true, reason, 0]);
    assert.deepEqual([snapshot.graphStats, snapshot.propertyGraph], [graphStats, { keys: [], objects: [] }]);
    assert.equal(Object.keys(snapshot.pathToKey).length, 2);
    assert.doesNotMatch(json, /propertyRoot/i);
  }
});

/** What the host makes of the compact form. */
function materialize({ snapshotVersion, nodeIdentityEncodingVersion, nodeKeys, nodes, selToKey, pathToKey, ...rest }) {
  const mapValues = (object, map) => Object.fromEntries(Object.entries(object).map(([k, v]) => [k, map(v, k)]));
  const keyAt = (index) => (Array.isArray(index) ? index.map(keyAt) : (nodeKeys[index] ?? null));
  const record = (node) =>
    mapValues(node, (value, field) => (/^key$|Keys?$|^qsControl$/.test(field) ? keyAt(value) : value));
  assert.equal(nodeIdentityEncodingVersion, 1);
  return JSON.stringify({
    snapshotVersion,
    nodes: Object.fromEntries(nodes.map((node, index) => [nodeKeys[index], record(node)])),
    selToKey: mapValues(selToKey, keyAt),
    pathToKey: mapValues(pathToKey, keyAt),
    ...rest,
  });
}

test("a snapshot one byte over the cap is compacted, and materializes to the plain one", async (t) => {
  const page = await browser.open(t, NESTED_PAGE);
  const request = { cands: [{ selector: "p", path: "any" }], compactTransport: TRANSPORT };
  const plain = await oneShot(page, request);
  const bytes = Buffer.byteLength(plain.json);
  assert.deepEqual(await oneShot(page, { ...request, __testMaxSnapshotBytes: bytes }), plain);

  const compact = await oneShot(page, { ...request, __testMaxSnapshotBytes: bytes - 1 });
  assert.equal(compact.legacyBytes, bytes);
  assert.equal(materialize(JSON.parse(compact.json)), plain.json);
});

test("a snapshot over its caps fails with an account of every byte", async (t) => {
  const page = await browser.open(t, NESTED_PAGE);
  const bytes = Buffer.byteLength((await oneShot(page)).json);
  await assert.rejects(
    oneShot(page, { compactTransport: TRANSPORT, __testMaxDecodedSnapshotBytes: bytes - 1 }),
    new RegExp(
      `BUDGET_EXCEEDED reason=serialized-byte-budget projectedBytes=${bytes} legacyBytes=${bytes} observed=0 .* ` +
        `graphEnrichmentStopped=false shapeNodeCount=41 .* shapeAccountedBytes=${bytes}\\b`,
    ),
  );

  const scan = await beginScan(page, { __testMaxSnapshotBytes: 5000 });
  await assert.rejects(scan.at(0), /PERCEPTION_PROPERTY_GRAPH_BUDGET_EXCEEDED reason=serialized-byte-budget/);
});

test("the stand-alone snapshots resolve the scan's paths and describe properties by path", async (t) => {
  const page = await browser.open(
    t,
    `<div id="host"></div><button id="go" onclick="">Go</button>
     <script>
       host.attachShadow({ mode: "closed" }).innerHTML = "<a>Inside</a>";
       go.props = { onClick() {}, refs: [host] };
     </script>`,
  );
  const { elements, snapshot } = await scanViewport(page);
  const cands = elements.map(({ path }) => ({ path, selector: "#absent" }));

  const byCandidate = await page.evaluate(scripts.candidateSnapshot, { cands, PROPS: [] });
  assert.deepEqual(
    byCandidate.candidates.map(({ key }) => key),
    Object.values(snapshot.pathToKey),
  );
  assert.deepEqual(byCandidate.byId, { host: "body[0]/div[0]", go: "body[0]/button[0]" });
  assert.deepEqual(Object.keys(byCandidate.nodes["body[0]/button[0]"]), [
    ...["key", "nodeType", "tagName", "id", "ns", "di", "attrs", "style", "rect", "listeners", "propertySnapshot"],
    ...["onProps", "isContentEditable", "parentKey", "childKeys", "rootShadowHostKey"],
  ]);

  const { nodes, pathToKey } = await page.evaluate(scripts.selectorSnapshot, { sels: cands, PROPS: [] });
  assert.deepEqual(pathToKey, snapshot.pathToKey);
  assert.equal(nodes["body[0]/div[0]/S>a[0]"].shadowHostKey, "body[0]/div[0]");
  assert.deepEqual(Object.keys(nodes["body[0]/button[0]"]), [
    ...["key", "nodeType", "tagName", "id", "attrs", "style", "rect", "listeners", "onProps", "textContent"],
    ...["propertySnapshot", "parentKey", "childKeys", "qsControl", "selector"],
  ]);
  assert.equal(Object.keys(nodes.__root__).at(-1), "windowPropertySnapshot");
  assert.deepEqual(nodes["body[0]/button[0]"].propertySnapshot, {
    own: [["props", "object", true]],
    functions: [["props", "onClick"]],
    arrays: [["props", "refs"]],
    arrayProperties: [[["props", "refs", "0"], "element", true]],
    elements: [[["props", "refs", "0"], "host"]],
  });
});
