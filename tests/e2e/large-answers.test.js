// The SDK's large answers, which Chrome gives for a long page, hold up neither the frames behind them nor the loop.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, done, openPage } from "../../harness/testing/index.js";

const isTreeAnswer = ({ method, params }) =>
  method === "bridge/callLifecycleAware" && params.args[0] === "Accessibility.getFullAXTree";

test("a hello behind the large answer of a capture is answered before that answer is read", async (t) => {
  const { run, page, host, logs } = await openPage(t, "/long-article.html", { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  const hellos = [];
  host.runtime.on("answered", (answered) => {
    if (isTreeAnswer(answered)) hellos.push(host.hello());
  });

  assert.equal((await run([click("Mark as read"), done()])).ok, true);
  assert.equal(await page.title(), "Read");
  assert.ok(hellos.length > 0);
  await Promise.all(hellos);
  await host.stop();

  const events = (await logs()).map(({ fields }) => fields);
  const helloAt = events.findIndex(({ message, method }) => message === "rpc" && method === "runtime/hello");
  const treeAt = events.findIndex(
    ({ message, method }) => message === "shadow CDP request completed" && method === "Accessibility.getFullAXTree",
  );
  assert.ok(treeAt >= 0);
  assert.ok(helloAt >= 0 && helloAt < treeAt, `the hello was logged at ${helloAt}, the tree at ${treeAt}`);
});
