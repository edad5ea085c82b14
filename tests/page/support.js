// Runs page scripts, joined exactly as the build embeds them, in real Chromium.
//
//   const browser = useBrowser();
//   test("counts", async (t) => {
//     const page = await browser.open(t, "<p></p>");
//     assert.equal(await page.evaluate(script("browser_assets/js/probes/selector_count.js"), "p"), 1);
//   });

import { join } from "node:path";
import { after, before } from "node:test";
import { fileURLToPath } from "node:url";
import { joinScript } from "../../cmake/join-script.js";
import { Browsers } from "../../harness/sdk-host/index.js";

const SOURCE_ROOT = fileURLToPath(new URL("../../src", import.meta.url));
const BOOTSTRAPS = ["action", "shadow", "selector"].map((name) => `browser_assets/js/bootstrap/${name}_bootstrap.js`);

export const PAGE_URL = "https://page.test/";

/** The key of the container object. Scripts run here with the placeholder left in place of a process's symbol. */
export const CONTAINER_KEY = "__GALVERTINE_CONTAINER_SYMBOL_AQ7__";

/** The script at `path` under src/, as a function for `evaluate` or `addInitScript`. */
export function script(path) {
  return new Function(`return (${joinScript(join(SOURCE_ROOT, path))})`)();
}

export const launchChromium = () => new Browsers().launch();

/** Where the page replaced what serializes answers, a script answers JSON text after this mark; the runtime reads it. */
const ENCODED_ANSWER_MARK = "\u0000galvertine-json\u0000";

export const readAnswer = (answer) =>
  typeof answer === "string" && answer.startsWith(ENCODED_ANSWER_MARK)
    ? JSON.parse(answer.slice(ENCODED_ANSWER_MARK.length))
    : answer;

/**
 * Opens `html` at PAGE_URL in a context of its own, with the bootstraps installed unless `bootstrap` is false.
 * `first`, a script as `addInitScript` takes it, runs in every document before them, as a page's own script that replaces
 * built-ins would.
 * `documents` maps further URLs, of any origin, to their markup. Nothing reaches the network. `page.evaluate` answers
 * what the runtime would read.
 */
export async function openPage(browser, html, options = {}) {
  const { documents = {}, bootstrap = true, viewport = { width: 1280, height: 720 }, first = null } = options;
  const context = await browser.newContext({ viewport });
  if (first) await context.addInitScript(first);
  for (const path of bootstrap ? BOOTSTRAPS : []) await context.addInitScript(script(path));

  const served = new Map(Object.entries({ [PAGE_URL]: html, ...documents }));
  await context.route("**/*", (route) => {
    const markup = served.get(route.request().url());
    if (markup === undefined) return route.fulfill({ status: 404 });
    return route.fulfill({ contentType: "text/html; charset=utf-8", body: `<!doctype html>${markup}` });
  });
  const page = await context.newPage();
  await page.goto(PAGE_URL);
  const evaluate = page.evaluate.bind(page);
  page.evaluate = async (...args) => readAnswer(await evaluate(...args));
  return page;
}

const ADOPT_SHADOW_ROOTS = joinScript(join(SOURCE_ROOT, "browser_assets/js/bootstrap/adopt_shadow_roots.js"));

/**
 * Has the browser hand the top document of `page` the shadow roots that it holds, as a capture does: the tree is read,
 * `between()` runs, and the document is told how many roots the read found, then handed them where it answers that
 * its registry lacks any. Answers what the document answered to the count alone.
 */
export async function handOverShadowRoots(page, between = async () => {}) {
  const session = await page.context().newCDPSession(page);
  try {
    const { root } = await session.send("DOM.getDocument", { depth: -1, pierce: true });
    const roots = [];
    const pending = [root];
    while (pending.length > 0) {
      const node = pending.pop();
      for (const shadow of node.shadowRoots ?? []) {
        if (shadow.shadowRootType !== "user-agent") roots.push(shadow.backendNodeId);
        pending.push(shadow);
      }
      pending.push(...(node.children ?? []));
    }
    await between();
    const objectOf = async (backendNodeId) => (await session.send("DOM.resolveNode", { backendNodeId })).object;
    const { objectId } = await objectOf(root.backendNodeId);
    const adopt = async (...handed) =>
      (
        await session.send("Runtime.callFunctionOn", {
          objectId,
          functionDeclaration: ADOPT_SHADOW_ROOTS,
          arguments: [{ value: roots.length }, ...handed.map((object) => ({ objectId: object.objectId }))],
          returnByValue: true,
        })
      ).result.value;
    const complete = await adopt();
    if (!complete) await adopt(...(await Promise.all(roots.map(objectOf))));
    return complete;
  } finally {
    await session.detach().catch(() => {});
  }
}

/** One browser for the tests of a file. `open(t, html, options)` is `openPage`, closed when the test `t` ends. */
export function useBrowser() {
  let browser;
  before(async () => {
    browser = await launchChromium();
  });
  after(() => browser?.close());
  return {
    async open(t, html, options) {
      const page = await openPage(browser, html, options);
      t.after(() => page.context().close());
      return page;
    },
  };
}
