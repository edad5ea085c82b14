// A smoke test of Playwright's private API: the first thing to fail when an upgrade moves it.

import assert from "node:assert/strict";
import { test } from "node:test";
import { Browsers } from "../../harness/sdk-host/index.js";
import { RawSession, onNewDocument } from "../../harness/sdk-host/playwright-internals.js";

test("Playwright's private API is where the host expects it", async (t) => {
  const browsers = new Browsers();
  t.after(() => browsers.closeAll());
  const browser = await browsers.launch();
  const page = await browser.newPage();

  let documents = 0;
  onNewDocument(page.mainFrame(), () => documents++);
  await page.goto("data:text/html,<title>first</title>");
  await page.goto(`${page.url()}#same-document`);
  assert.equal(documents, 1);

  const parent = RawSession.behind(await browser.newBrowserCDPSession());
  const { targetInfos } = await parent.send("Target.getTargets");
  const { targetId } = targetInfos.find(({ type }) => type === "page");
  const { sessionId } = await parent.send("Target.attachToTarget", { targetId, flatten: true });
  const events = [];
  const child = parent.child(sessionId, (method) => events.push(method));
  await child.send("Runtime.enable");
  assert.ok(events.includes("Runtime.executionContextCreated"));

  assert.equal(child.detached, false);
  await child.detach();
  assert.equal(child.detached, true);
  await assert.rejects(child.send("Runtime.enable"), { code: "BRIDGE_CDP_SESSION_DETACHED" });
});
