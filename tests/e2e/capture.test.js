// What the decision service is shown of a page, and the state in which the capture leaves that page.

import assert from "node:assert/strict";
import { test } from "node:test";
import { checkPerceivedRecords, done, findElement, openPage, startRig } from "../../harness/testing/index.js";

const BODY = "html[1]>html[1]>body[1]";
const SITE_PAGES = ["/order.html", "/shoelace.html", "/sortable.html", "/tom-select.html"];

/** Runs the agent for one observation, and answers what the service received. */
async function observe({ run, service }, options) {
  assert.equal((await run([done()], options)).ok, true);
  const request = service.received("decide").at(-1);
  const { perception } = request;
  return { perception, snapshot: perception.browserSignals.snapshot, find: (query) => findElement(request, query) };
}

/** Matches the requests that run the collector, at the row `y` if that is given. */
function collectorRun(y) {
  return ({ method, params }) => {
    const position = method === "evaluate" && params.args[1]?.positions?.[0];
    return Boolean(position) && (y === undefined || position.y === y);
  };
}

const repeated = (count, markup) => Array.from({ length: count }, (_, index) => markup(index)).join("");

test("an element is named by path, selector and node key, and a password not at all", async (t) => {
  const rig = await openPage(
    t,
    `<div><input type="password" aria-label="Password" value="written-secret"></div>
     <div><input type="password" id="typed"><input type="hidden" value="hidden-secret"></div>
     <div><button data-testid="go">Go</button></div>
     <script>typed.value = "typed-secret"</script>`,
  );
  await rig.page.evaluate(() => document.querySelector("script").remove());
  const { perception, snapshot, find } = await observe(rig);

  const { path, selector } = find("Go");
  assert.deepEqual(
    [path, selector, snapshot.pathToKey[path]],
    [`${BODY}>div[3]>button[1]`, 'button[data-testid="go"]', "body[0]/div[2]/button[0]"],
  );
  assert.match(perception.browserSignals.searchBundle.flat[selector], /Go/);
  assert.ok(perception.pageTextIndex.some(({ text }) => text === "Go"));
  assert.ok(find("Password") && find("#typed"));
  // What marks a field that holds a password stays with the runtime.
  assert.doesNotMatch(JSON.stringify(perception), /-secret|holdsPassword/);
});

test("on every site page each selector of the main document finds exactly its element", async (t) => {
  const rig = await openPage(t, "<p></p>");
  for (const location of SITE_PAGES) {
    await rig.page.goto(rig.site.url(location));
    const { perception } = await observe(rig);
    const listed = perception.elements.filter(({ path }) => !path.includes(">>"));
    const misses = await rig.page.evaluate((elements) => {
      const byPath = (path) => document.querySelector(path.slice(8).replace(/\[(\d+)\]/g, ":nth-of-type($1)"));
      return elements.filter(({ selector, path }) => {
        const matches = document.querySelectorAll(selector);
        return matches.length !== 1 || matches[0] !== byPath(path);
      });
    }, listed);
    assert.ok(listed.length > 0, location);
    assert.deepEqual(misses, [], location);
    assert.deepEqual(await checkPerceivedRecords(rig.page, perception.elements), [], location);
  }
});

test("closed shadow roots and nested cross-origin frames are seen, in page coordinates", async (t) => {
  const { site, open, service, host, assertHeld } = await startRig(t);
  const at = (left, top) => `style="position: absolute; left: ${left}px; top: ${top}px; border: 0"`;
  const halvedEmoji = `<p style="margin: 0; height: 10px; overflow: hidden">${"x".repeat(999)}😀</p>`;
  const inner = site.page(`${halvedEmoji}<button ${at(5, 15)}>Inner</button>`);
  const outer = site.page(
    `<button ${at(10, 20)}>Outer</button><iframe ${at(30, 60)} src="${site.crossOriginUrl(inner)}"></iframe>`,
  );
  const session = await open(
    `${halvedEmoji}<div id="host" ${at(0, 400)}></div><div style="height: 1600px"></div>
     <iframe ${at(100, 1200)} width="400" height="250" src="${site.crossSiteUrl(outer)}"></iframe>
     <script>host.attachShadow({ mode: "closed" }).innerHTML = "<button>Shadowed</button>"</script>`,
  );
  await session.page.evaluate(() => scrollTo(0, 200));
  // The first capture of a document spends most of its time making sure that the document stays. On a busy machine that
  // leaves none for the frames.
  await observe({ ...session, service });
  const before = host.held();
  const { snapshot, find } = await observe({ ...session, service });

  assert.equal(find("Shadowed").path, `${BODY}>div[1]>>S>>button[1]`);
  const place = ({ path, x, y, discoveryScrollY }) => [path, x, y + discoveryScrollY];
  const inOuter = `${BODY}>iframe[1]>>F>>html[1]>body[1]`;
  assert.deepEqual(place(find("Outer")), [`${inOuter}>button[1]`, 110, 1220]);
  assert.deepEqual(place(find("Inner")), [`${inOuter}>iframe[1]>>F>>html[1]>body[1]>button[1]`, 135, 1275]);
  const key = snapshot.pathToKey[find("Inner").path];
  assert.equal(key, "body[0]/iframe[0]/F>html/body[0]/iframe[0]/F>html/body[0]/button[0]");
  assert.equal(snapshot.nodes[key].textContent, "Inner");
  await assertHeld(before);
});

/** A page of 20000 px scrolled to 1000, with a button every 500 px and a scroll panel of 200 rows. */
async function openLongPage(t, viewportHeight = 600) {
  const rig = await openPage(
    t,
    `<body style="margin: 0; height: 20000px">
     ${repeated(40, (row) => `<button style="position: absolute; top: ${row * 500 + 200}px">At ${row * 500}</button>`)}
     <div id="panel" style="position: absolute; top: 1100px; left: 300px; width: 200px; height: 250px; overflow: auto">
       ${repeated(200, (row) => `<div class="row" style="height: 25px">Row ${row}</div>`)}
     </div>`,
    { session: { browser: { viewport: { width: 1000, height: viewportHeight } } } },
  );
  await rig.page.evaluate(() => scrollTo(0, 1000));
  return rig;
}

/** The texts of the buttons perceived. */
const perceivedButtons = ({ elements }) => elements.filter(({ tag }) => tag === "button").map(({ text }) => text);

test("a long page is scanned for 8000 px and a scroll panel to its end, and both are put back", async (t) => {
  const rig = await openLongPage(t);
  const { perception } = await observe(rig);

  const buttons = perceivedButtons(perception);
  assert.deepEqual([buttons.length, buttons[0], buttons.at(-1)], [17, "At 1000", "At 9000"]);
  assert.match(perception.pageContextBlock, /^▲ More content ABOVE .*\n▼ More content BELOW .*$/);

  const rows = perception.elements.filter(({ attrs }) => attrs?.class === "row");
  assert.equal(new Set(rows.map(({ text }) => text)).size, 200);
  for (const row of rows.slice(10)) {
    assert.equal(row.discoveryContainerSelector, "#panel");
    const offsetInPanel = Number(row.text.slice("Row ".length)) * 25 - row.discoveryContainerScrollTop;
    assert.ok(offsetInPanel > -25 && offsetInPanel < 250, row.text);
  }
  assert.deepEqual(await rig.page.evaluate(() => [scrollY, document.querySelector("#panel").scrollTop]), [1000, 0]);
});

// A list whose rows are filled in only while they are in view: an intersection observer fills in each row as it comes
// into view and empties it as it leaves. A pass over the list finds a row only where it read the offset once the page
// had answered the move there, however often the page is scanned. The page's processor is slowed twentyfold, so that
// its frames come late and its observers are told of them later still.
test("the rows of a scroll panel that fills in those in view are perceived with their texts, on a busy page", async (t) => {
  const rig = await openPage(
    t,
    `<div id="list" style="height: 300px; width: 300px; overflow: auto">
       ${repeated(60, () => `<div style="height: 30px"></div>`)}
     </div>
     <script>
       const observer = new IntersectionObserver((entries) => {
         for (const { target, isIntersecting } of entries) {
           target.innerHTML = isIntersecting ? "<button>Row " + [...list.children].indexOf(target) + "</button>" : "";
         }
       }, { root: list });
       for (const row of list.children) observer.observe(row);
     </script>`,
  );
  await rig.page.waitForFunction(() => document.querySelector("#list button"));
  const cdp = await rig.page.context().newCDPSession(rig.page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 20 });
  const { perception } = await observe(rig);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });

  const rows = perceivedButtons(perception).filter((text) => /^Row \d+$/.test(text));
  assert.equal(new Set(rows).size, 60, JSON.stringify(rows));
});

// A tall viewport keeps the scan short, so that it is made twice within the capture's time on a busy machine too.
test("a long page that is busy as its scan ends is scanned again in the same window", async (t) => {
  const rig = await openLongPage(t, 2000);
  // The page's request is still on its way while the scan takes its closing look, so that look sees activity, and the
  // scan is made again.
  rig.site.route("/late", (_request, response) => setTimeout(() => response.end("late"), 600));
  const restoring = ({ method, params }) =>
    method === "evaluate" && params.args[1]?.hostManaged && "x" in params.args[1];
  rig.host.intercept.add(
    restoring,
    async (_request, proceed) => {
      const reply = await proceed();
      await rig.page.evaluate(() => void fetch("/late"));
      return reply;
    },
    { times: 1 },
  );
  const scans = rig.host.intercept.record(collectorRun(1000));
  const { perception } = await observe(rig);

  assert.equal(scans.length, 2, "the scan was not made again");
  // The window of 8000 px from 1000 ends in a position that shows down to 11000.
  const buttons = perceivedButtons(perception);
  assert.deepEqual([buttons.length, buttons[0], buttons.at(-1)], [20, "At 1000", "At 10500"]);
  assert.equal(await rig.page.evaluate(() => scrollY), 1000);
});

test("a page that disables scrollTo is scrolled by a real wheel", async (t) => {
  const rig = await openPage(
    t,
    `<div style="height: 1500px"></div><button>Bottom</button>
     <script>
       window.scrollTo = () => {};
       addEventListener("wheel", (event) => (window.wheelWasTrusted = event.isTrusted));
     </script>`,
  );
  const { find } = await observe(rig);

  assert.ok(find("Bottom").discoveryScrollY > 0);
  assert.deepEqual(await rig.page.evaluate(() => [window.wheelWasTrusted, scrollY]), [true, 0]);
});

test("a page that disables scrollTo is scrolled by a real wheel where a pane at its centre does not take it", async (t) => {
  const lines = Array.from({ length: 200 }, (_, index) => `<p>Line ${index}</p>`).join("");
  // The pane moves with the page, so that what stands under a pointer left in one place changes as the page scrolls.
  const rig = await openPage(
    t,
    `<body style="margin: 0">
       <div id="pane" style="position: absolute; top: 160px; left: 340px; width: 600px; height: 400px; overflow-y: auto">
         ${lines}
       </div>
       <div style="height: 1500px"></div><button>Bottom</button>
       <script>window.scrollTo = () => {};</script>
     </body>`,
  );
  const { find } = await observe(rig);

  assert.ok(find("Bottom").discoveryScrollY > 0);
  assert.deepEqual(await rig.page.evaluate(() => [scrollY, window.pane.scrollTop]), [0, 0]);
});

test("a scan that is cancelled gives the page its keys back", async (t) => {
  const { host, page, run } = await openPage(
    t,
    `<p>Text</p><script>window.keys = ""; addEventListener("keydown", ({ key }) => (keys += key))</script>`,
  );
  const collecting = host.intercept.hold(collectorRun());
  const cancellation = new AbortController();
  const result = run([], { signal: cancellation.signal });
  await collecting.reached;
  await page.keyboard.press("a");

  const tornDown = new Promise((resolve) => {
    host.intercept.add("evaluate", (_request, proceed) => proceed().finally(resolve), { times: 1 });
  });
  cancellation.abort();
  await assert.rejects(result);
  await tornDown;
  await page.keyboard.press("b");
  assert.equal(await page.evaluate(() => window.keys), "b");
  collecting.resume();
});

test("a navigation race costs one more scan, and a failed CDP screenshot only a detour", async (t) => {
  const rig = await openPage(t, "<button>Go</button>");
  const { intercept } = rig.host;
  const scans = intercept.record(collectorRun(0));
  const detours = intercept.record("screenshot");
  const screenshot = async () => (await observe(rig, { screenshotEnabled: true })).perception.images[0].rawImage;

  intercept.fail(collectorRun(0), { message: "Execution context was destroyed" });
  const direct = await screenshot();
  assert.deepEqual([scans.length, detours.length], [2, 0]);

  intercept.fail("Page.captureScreenshot");
  const fallback = await screenshot();
  assert.equal(detours.length, 1);
  for (const { dataUrl, role } of [direct, fallback]) {
    assert.equal(role, "screenshot");
    assert.match(dataUrl, /^data:image\/jpeg;base64,\/9j\//);
  }
});

test("a page that sabotages geometry and uses the names of Object.prototype is captured", async (t) => {
  const rig = await openPage(
    t,
    `<button id="constructor" __proto__="a" constructor="b">One</button><button id="__proto__">Two</button>
     <constructor>Three</constructor>
     <script>Element.prototype.getBoundingClientRect = () => ({ x: -1, y: -1, width: 0, height: 0 })</script>`,
  );
  const { perception, snapshot, find } = await observe(rig);

  assert.deepEqual([find("One").selector, find("One").x, find("Two").selector], ["#constructor", 8, "#__proto__"]);
  assert.deepEqual(Object.keys(snapshot.nodes["body[0]/button[0]"].attrs), ["id", "__proto__", "constructor"]);
  assert.match(perception.browserSignals.searchBundle.flat[find("Three").selector], /Three/);
  assert.equal(await rig.page.evaluate(() => document.body.getBoundingClientRect().x), -1);
});
