// The decide/act loop through the real process: what it sends, what it skips, and how it ends.

import assert from "node:assert/strict";
import { mkdir, readFile, readdir, rm, stat, symlink } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { COST_USD, click, decision, done, openPage, typeText, updateTasks } from "../../harness/testing/index.js";

const results = ({ perception }) => perception.state.recorded?.map(({ result }) => result);

test("a run types, clicks and finishes, and keeps the typed text out of the log", async (t) => {
  const { run, page, service, session, host, logDirectory, assertHeld } = await openPage(
    t,
    `<input aria-label="Secret"><button onclick="document.title = 'saved'">Save</button>`,
  );
  const held = host.held();

  const { traceId, ...result } = await run([typeText("Secret", "hunter2"), click("Save"), done("Saved it")]);

  assert.deepEqual(result, { ok: true, reason: "Saved it", iterations: 3, costUsd: 3 * COST_USD });
  assert.equal(await page.inputValue("input"), "hunter2");
  assert.deepEqual(
    session.progress.map(({ iteration, maxIterations, action, message }) => [
      iteration,
      maxIterations,
      action,
      message,
    ]),
    [
      [1, 30, 'type("Secret", "hunter2")', "scripted typeText"],
      [2, 30, 'click("Save")', "scripted click"],
      [3, 30, "done", null],
    ],
  );
  const requests = [...service.received("decide"), ...service.received("finalize")];
  assert.deepEqual(
    requests.map(({ runId, clientSeq }) => [runId, clientSeq]),
    [0, 1, 2, 3].map((clientSeq) => [traceId, clientSeq]),
  );
  assert.equal(requests[2].perception.title, "saved");
  assert.equal(requests[2].perception.state.history.entries.length, 1);
  assert.equal(requests[3].perception.url, page.url());
  await assertHeld(held);

  await host.stop();
  const log = await readFile(path.join(logDirectory, "galvertine.log"), "utf8");
  assert.match(log, /7 characters/);
  assert.doesNotMatch(log, /hunter2/);
});

test("the rest of a batch is skipped after a change or a failure, and so is a batched done", async (t) => {
  const { run, page, service } = await openPage(
    t,
    `<script>window.clicks = []; addEventListener("click", ({ target }) => clicks.push(target.id));</script>
     <button id="a" onclick="overlay.hidden = false">A</button> <button id="b">B</button> <button id="c">C</button>
     <div id="overlay" hidden style="position: fixed; inset: 0; background: #0008">
       <button id="close" onclick="overlay.hidden = true" style="margin: 200px">Close</button>
     </div>`,
  );
  const clickAfterRemoval = async (request) => {
    await page.evaluate("document.getElementById('b').remove()");
    return decision([click("#b"), click("#c")])(request);
  };

  const result = await run([
    [click("#a"), click("#b"), click("#c")],
    [click("#close"), done("early")],
    clickAfterRemoval,
    done(),
  ]);

  assert.equal(result.iterations, 4);
  assert.deepEqual(await page.evaluate("clicks"), ["a", "close"]);
  const [, afterOverlay, afterDone, afterFailure] = service.received("decide").map(results);
  assert.deepEqual(afterOverlay.slice(1), [
    "Skipped: the page changed after earlier action(s) in this batch — its target is now covered by another element. " +
      "1 more queued action(s) were also dropped. The earlier actions did execute; re-inspect the fresh page and " +
      "decide only the remaining steps.",
    "Skipped: an earlier action changed the page and invalidated the rest of the batch.",
  ]);
  assert.match(afterDone[0], /^done was skipped because it was batched with 1 other tool\(s\)\./);
  assert.match(afterFailure[0], /^Click failed for "B"/);
  assert.equal(afterFailure[1], "Skipped: an earlier action in the batch failed.");
});

test("options combine, limits hold, and an untouched page is not captured again", async (t) => {
  const { run, session, service } = await openPage(t, "<button>Idle</button>", {
    session: {
      defaultAgentOptions: { model: "house", maxIterations: 1, screenshotEnabled: false },
      defaultStepOptions: { maxActions: 9 },
    },
  });
  const outcome = ({ ok, reason, iterations }) => [ok, reason, iterations];

  assert.deepEqual(outcome(await run([], { maxCost: 0 })), [false, "Max iterations reached", 0]);
  assert.deepEqual(service.received("decide"), []);
  await assert.rejects(session.run(" "), { message: "invalid request parameters: goal must not be empty" });

  service.always("decide", updateTasks([{ id: "1", title: "Wait", status: "pending" }]));
  const step = await session.step("Wait", { options: { maxActions: 2 } });
  assert.deepEqual(outcome(step), [false, "Max iterations reached", 2]);
  assert.deepEqual(outcome(await run([], { model: "own", screenshotEnabled: true })), [
    false,
    "Max iterations reached",
    1,
  ]);

  const [first, second, third] = service.received("decide");
  assert.deepEqual([first.model, first.perception.images.length], ["house", 0]);
  assert.deepEqual(first.perception.stepMode, { allowNavigation: false, retrieval: false });
  assert.deepEqual([third.model, third.perception.images.length, third.perception.stepMode], ["own", 1, undefined]);

  const stepModes = service.received("finalize").map(({ perception }) => perception.stepMode);
  assert.deepEqual(stepModes, [undefined, { allowNavigation: false, retrieval: false }, undefined]);

  assert.equal(second.snapshotVersion, 2);
  assert.equal(second.perception.state.tasks.length, 1);
  assert.deepEqual({ ...second.perception, state: null }, { ...first.perception, state: null });
});

test("at debug level each prepared image is filed privately, but never through a link", async (t) => {
  const { run, service, host, logDirectory, logs } = await openPage(t, "<p>Picture</p>", {
    env: { GALVERTINE_LOG_LEVEL: "debug" },
  });
  const jpeg = Buffer.from([0xff, 0xd8, 1, 2, 3, 0xff, 0xd9]);
  const withImage = decision(done(), { debugPreparedScreenshot: `data:image/jpeg;base64,${jpeg.toString("base64")}` });
  const screenshots = path.join(logDirectory, "screenshots");
  const modeOf = async (file) => (await stat(file)).mode & 0o777;

  const { traceId } = await run([withImage]);

  assert.equal(service.received("decide")[0].clientCapabilities.debugPreparedScreenshotV1, true);
  const directory = path.join(screenshots, traceId);
  const names = await readdir(directory);
  assert.match(names.join(), /^iter-0001-\d+\.jpg$/);
  const file = path.join(directory, names[0]);
  assert.deepEqual(await readFile(file), jpeg);
  assert.deepEqual(await Promise.all([screenshots, directory, file].map(modeOf)), [0o700, 0o700, 0o600]);

  const elsewhere = path.join(logDirectory, "elsewhere");
  await mkdir(elsewhere, { mode: 0o700 });
  await rm(screenshots, { recursive: true });
  await symlink(elsewhere, screenshots);
  assert.equal((await run([withImage])).ok, true);
  await host.stop();
  assert.deepEqual(await readdir(elsewhere), []);
  assert.match(JSON.stringify(await logs()), /debug screenshot directory is not a real directory/);
});
