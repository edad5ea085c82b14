import assert from "node:assert/strict";
import { test } from "node:test";
import { scripts } from "./scan.js";
import { CONTAINER_KEY, handOverShadowRoots, script, useBrowser } from "./support.js";

const browser = useBrowser();
const expose = `<script>const state = window[Symbol.for("${CONTAINER_KEY}")];</script>`;
/* global state */

test("the registry counts listeners as the DOM does, and logs the last 512 changes", async (t) => {
  const page = await browser.open(t, `${expose}<p></p>`);
  await page.evaluate(script("browser_assets/js/bootstrap/action_bootstrap.js")); // a second run changes nothing
  const seen = await page.evaluate(() => {
    const p = document.querySelector("p");
    const start = state.__ACTION_REGISTRY_GENERATION__;
    const listener = () => {};
    p.addEventListener("__proto__", listener);
    p.addEventListener("__proto__", listener, { once: true });
    p.addEventListener("__proto__", listener, { capture: true });
    p.addEventListener("__proto__", null);
    p.removeEventListener("__proto__", () => {});
    p.removeEventListener("__proto__", listener, true);
    addEventListener("bare", listener);
    const changes = state.__ACTION_REGISTRY_CHANGES__
      .filter((change) => change.generation > start)
      .map(({ target, operation, beforeCount, afterCount }) => [target === p, operation, beforeCount, afterCount]);

    const events = [new Event("__proto__"), new Event("unheard")];
    events.forEach((event) => p.dispatchEvent(event));
    for (let i = 0; i < 600; i++) p.addEventListener("click", () => {});
    return {
      changes,
      delivered: events.map((event) => event.__delivered === true),
      logged: state.__ACTION_REGISTRY_CHANGES__.length,
      covered: state.__ACTION_REGISTRY_GENERATION__ - state.__ACTION_REGISTRY_CHANGE_FLOOR__ + 1,
    };
  });
  assert.deepEqual(seen, {
    changes: [
      [true, "add", 0, 1],
      [true, "add", 1, 2],
      [true, "remove", 2, 1],
      [false, "add", 0, 1],
    ],
    delivered: [true, false],
    logged: 512,
    covered: 512,
  });
});

test("patched functions look as the native ones do", async (t) => {
  const describe = () =>
    [
      EventTarget.prototype.addEventListener,
      EventTarget.prototype.dispatchEvent,
      Element.prototype.attachShadow,
      CSSStyleSheet.prototype.replace,
      Object.getOwnPropertyDescriptor(Document.prototype, "adoptedStyleSheets").set,
      Function.prototype.toString,
      console.log,
    ].map((fn) => [String(fn), fn.name, fn.length, "prototype" in fn]);
  const patched = await browser.open(t, "");
  const pristine = await browser.open(t, "", { bootstrap: false });
  assert.deepEqual(await patched.evaluate(describe), await pristine.evaluate(describe));

  const logged = patched.waitForEvent("console");
  await patched.evaluate(() => console.log("text", 1, null, {}, [], () => {}));
  assert.equal((await logged).text(), "text 1 null [object] [array] [function]");
});

test("changes to style sheets are counted, inline styles are not", async (t) => {
  const page = await browser.open(t, `${expose}<style>p { color: red }</style><p></p>`);
  const bumps = await page.evaluate(async () => {
    const [sheet] = document.styleSheets;
    const changes = {
      inline: () => document.querySelector("p").style.setProperty("color", "blue"),
      rule: () => sheet.cssRules[0].style.setProperty("color", "blue"),
      insert: () => sheet.insertRule("a {}"),
      adopt: () => (document.adoptedStyleSheets = []),
      rejectedReplace: () => sheet.replace("a {}").catch(() => {}),
    };
    const counts = {};
    for (const [name, change] of Object.entries(changes)) {
      const before = state.__STYLESHEET_MUTATION_GENERATION__;
      await change();
      counts[name] = state.__STYLESHEET_MUTATION_GENERATION__ - before;
    }
    return { ...counts, pending: state.__STYLESHEET_REPLACE_PENDING__ };
  });
  assert.deepEqual(bumps, { inline: 0, rule: 1, insert: 1, adopt: 1, rejectedReplace: 2, pending: 0 });
});

test("a closed shadow root is registered and its info follows its content", async (t) => {
  const page = await browser.open(t, `${expose}<div></div>`);
  const seen = await page.evaluate(async () => {
    const host = document.querySelector("div");
    const root = host.attachShadow({ mode: "closed" });
    root.innerHTML = "<button disabled></button><p></p>";
    await Promise.resolve();
    const { mode, interactiveElements } = state.getShadowInfo(host);
    return [state.getShadowRoot(host) === root, state.getShadowRoot(document.body), mode, interactiveElements];
  });
  assert.deepEqual(seen, [true, null, "closed", [{ tag: "button", role: null, disabled: true }]]);
});

// The browser counts the roots as it reads the tree; a root that a script attaches before the registry is asked is not
// among them, and must not make up for the declared one that the registry lacks.
test("a root that a script attaches while the browser's roots are read does not stand in for a declared one", async (t) => {
  const page = await browser.open(
    t,
    `${expose}<div id="declared"><template shadowrootmode="closed"><button>Declared</button></template></div>
     <div id="attached"></div>`,
  );
  const registered = () =>
    page.evaluate(() =>
      [document.querySelector("#declared"), document.querySelector("#attached")].map(state.hasShadowDOM),
    );
  assert.equal(await page.evaluate(script("browser_assets/js/probes/declared_shadow_roots.js")), true);

  const attach = () => page.evaluate(() => document.querySelector("#attached").attachShadow({ mode: "closed" }));
  assert.equal(await handOverShadowRoots(page, attach), false);
  assert.deepEqual(await registered(), [true, true]);
});

test("a scan swallows key events and hides the page's geometry functions until its teardown", async (t) => {
  const page = await browser.open(
    t,
    `<script>
       window.keys = [];
       addEventListener("keydown", (event) => keys.push(event.key), true);
       Element.prototype.getBoundingClientRect = () => ({ width: -1 });
     </script>`,
  );
  const seesPageFunction = () => page.evaluate(() => document.body.getBoundingClientRect().width === -1);

  await page.evaluate(scripts.cloak, "true");
  assert.equal(await seesPageFunction(), true);
  await page.evaluate(scripts.cloak, true);
  await page.evaluate(scripts.cloak, true);
  assert.deepEqual(await page.evaluate(scripts.arm, {}), { ok: true });
  await page.keyboard.press("a");
  assert.equal(await seesPageFunction(), false);

  await page.evaluate(scripts.teardown);
  await page.keyboard.press("b");
  assert.deepEqual(await page.evaluate(() => window.keys), ["b"]);
  assert.equal(await seesPageFunction(), true);
});

test("a page without the bootstraps refuses to be armed, and can still be torn down", async (t) => {
  const page = await browser.open(t, "", { bootstrap: false });
  assert.deepEqual(await page.evaluate(scripts.arm, {}), { ok: false, reason: "ACTION_REGISTRY is not bootstrapped" });
  assert.equal(await page.evaluate(scripts.teardown), true);
});
