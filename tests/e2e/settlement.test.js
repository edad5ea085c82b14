// Waiting for a page to come to rest: what is waited for, what is not, and what the waiting costs.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { test } from "node:test";
import { setTimeout as delay } from "node:timers/promises";
import { promisify } from "node:util";
import { done, findElement, openPage, startRig, typeText, updateTasks } from "../../harness/testing/index.js";

const CAPTURE_WINDOW_MS = 15_000;
const SETTLE_BUDGET_MS = 10_000;
/**
 * The share of one core that a process waiting for a page may use. Waiting well takes under 1%, or about 3% in the
 * sanitizer build; looking at the page without a pause takes over 40%.
 */
const NEAR_IDLE_SHARE = 0.06;
/** Longer than a scan that waits for nothing, and well within the budget of one that does. */
const LATE_ANSWER_MS = 4_000;
const BUTTON = `<button>Save</button>`;

/** After a decision that leaves the page alone, a capture is sent again if it was taken at rest and still holds. */
const LOOK_TWICE = [updateTasks([]), done()];
const captureIds = (service) =>
  new Set(service.received("decide").map(({ perception }) => perception.actionCaptureIdentity.captureId));

async function millisecondsOf(work) {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

/**
 * The processor time that a process has used. Linux's `ps` rounds it down to seconds, which hides a loop that spins
 * for a few of them, so there it is read from /proc in clock ticks.
 */
async function cpuMilliseconds(pid) {
  const run = promisify(execFile);
  if (process.platform === "linux") {
    const [stat, ticks] = await Promise.all([readFile(`/proc/${pid}/stat`, "utf8"), run("getconf", ["CLK_TCK"])]);
    // The fields after the command name, from the third on; the user and system times are the 14th and the 15th.
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (1000 * (Number(fields[11]) + Number(fields[12]))) / Number(ticks.stdout);
  }
  const { stdout } = await run("ps", ["-o", "time=", "-p", String(pid)]);
  return 1000 * stdout.split(":").reduce((total, field) => 60 * total + Number(field), 0);
}

test("content that comes by a late fetch is captured", async (t) => {
  const { run, session, site, service } = await openPage(t, BUTTON);
  site.route("/more", async (_request, response) => {
    await delay(LATE_ANSWER_MS);
    response.end("<button>Late offer</button>");
  });
  const tallPage = (script) => `
    ${BUTTON}<div style="height: 1400px"></div><div id="end" style="height: 60px"></div>
    <script>
      const load = async () => (end.innerHTML = await (await fetch("/more")).text());
      ${script}
    </script>`;
  const scripts = {
    "asked for while the page is being parsed": `load()`,
    "asked for when the scan reaches the page's end": `
      new IntersectionObserver(([{ isIntersecting }], observer) => {
        if (!isIntersecting) return;
        observer.disconnect();
        load();
      }).observe(end)`,
  };
  for (const [name, script] of Object.entries(scripts)) {
    await t.test(name, async () => {
      await session.go(site.page(tallPage(script)));

      await run([done()]);

      const request = service.received("decide").at(-1);
      assert.ok(findElement(request, "Save") && findElement(request, "Late offer"));
    });
  }
});

test("a page that is never still is captured within the window", async (t) => {
  const { run, session, site, service } = await openPage(t, BUTTON);
  site.route("/endless", () => {});
  const pages = {
    "a fetch that never ends": `<script>fetch("/endless")</script>`,
    "an endless animation": `
      <style>@keyframes spin { to { transform: rotate(1turn) } }</style>
      <div style="animation: spin 1s linear infinite; width: 20px; height: 20px; background: red"></div>`,
    "a ticking clock": `
      <p id="clock"></p><script>setInterval(() => (clock.textContent = Date.now()), 100)</script>`,
  };
  for (const [name, html] of Object.entries(pages)) {
    await t.test(name, async () => {
      await session.go(site.page(BUTTON + html));

      // A wait that ignored its budget would go on until the operation's own deadline, minutes away.
      const elapsed = await millisecondsOf(() => run([done()]));

      assert.ok(elapsed < 3 * CAPTURE_WINDOW_MS, `the run took ${elapsed} ms`);
      assert.ok(findElement(service.received("decide").at(-1), "Save"));
    });
  }
});

test("a decoration does not keep a page from counting as at rest, but a request in flight does", async (t) => {
  const { site, open, service } = await startRig(t);
  site.route("/endless", () => {});
  const { run, session } = await open(`
    <style>
      @keyframes pulse { to { opacity: 0 } }
      .dot { animation: pulse 1s linear infinite; pointer-events: none; width: 20px; height: 20px; background: red }
    </style>
    ${BUTTON}<div class="dot" aria-hidden="true"></div>`);

  await run(LOOK_TWICE);
  assert.equal(captureIds(service).size, 1, "the first capture is sent again");

  await session.go(site.page(`${BUTTON}<script>fetch("/endless")</script>`));
  await run(LOOK_TWICE);
  assert.equal(captureIds(service).size, 3, "each decision has a capture of its own");
});

test("the runtime stays near idle while it waits for a timer with no trace to be had", async (t) => {
  const { run, page, host, service } = await openPage(t, BUTTON, { env: { GALVERTINE_BROWSER_WIDE_TRACE: "" } });
  await page.evaluate(() => void setTimeout(() => {}, 600_000));
  host.intercept.fail("Tracing.start", { times: Infinity });
  const cpuBefore = await cpuMilliseconds(host.runtime.pid);

  const elapsed = await millisecondsOf(() => run([done()]));

  const cpu = (await cpuMilliseconds(host.runtime.pid)) - cpuBefore;
  assert.ok(elapsed > SETTLE_BUDGET_MS / 2, `the timer was waited for ${elapsed} ms only`);
  // Looking at the page every 20 ms costs a small part of this, and looking without a pause several times as much.
  assert.ok(cpu < elapsed * NEAR_IDLE_SHARE, `waiting ${elapsed} ms cost ${cpu} ms of processor time`);
  assert.ok(findElement(service.received("decide")[0], "Save"));
});

test("a batch that outlasts its capture window is followed by a full capture", async (t) => {
  const { run, page, service } = await openPage(t, `<input aria-label="Note">${BUTTON}`);
  const note = "0123456789".repeat(12);

  await run([typeText("Note", note), done()]);

  assert.equal(await page.inputValue("input"), note);
  assert.ok(findElement(service.received("decide")[1], "Save"));
});

test("the SDK is left holding nothing of the probe's", async (t) => {
  const { run, host, assertHeld } = await openPage(t, BUTTON);
  const before = host.held();

  /** Cancels a run while the SDK holds a request of the probe's back, and lets that be answered late. */
  async function cancelAt(request) {
    const controller = new AbortController();
    const cancelled = assert.rejects(run([], { signal: controller.signal }), { name: "AbortError" });
    await request.reached;
    assert.notDeepEqual(host.held(), before);
    controller.abort();
    await cancelled;
    await host.runtime.request("runtime/hello");
    request.resume();
  }

  await t.test("after a cancel in the middle of a picture", async () => {
    await cancelAt(host.intercept.hold("DOMDebugger.getEventListeners"));
    await assertHeld(before);
  });

  await t.test("after a cancel while its session is being opened", async () => {
    // The session that follows the last command of one picture is that of the next.
    const metrics = host.intercept.record("Performance.getMetrics");
    await cancelAt(host.intercept.hold(({ method }) => method === "newCDPSession" && metrics.length > 0));
    // The late answer is out before this run ends, so a session that was never given back would be counted.
    await run([done()]);
    await assertHeld(before);
  });

  await t.test("after a picture has failed", async () => {
    host.intercept.fail("Accessibility.getFullAXTree");
    assert.equal((await run([done()])).ok, true);
    await assertHeld(before);
  });
});
