// A managed Chrome that dies as the system's out-of-memory killer would kill it: between two operations of its
// sessions, or during one. Its sessions fail at once and say why, the next start gets a new Chrome without any of them
// being closed first, and closing them afterwards gives everything back. And a page that crashes is a lost page, however
// the SDK words it.

import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { once } from "node:events";
import { test } from "node:test";
import { promisify } from "node:util";
import { RpcError, click, done, openPage, startRig, typeText } from "../../harness/testing/index.js";

const FORM = `<input aria-label="Name"><button onclick="document.title = 'saved'">Save</button>`;

const GONE = {
  code: "BROWSER_ERROR",
  message: "managed browser policy failed: the session's browser has closed; close the session and start a new one",
};

/** The fingerprint probe launches a browser too, but without arguments. */
const isManagedLaunch = ({ method, params }) => method === "launch" && "args" in params.args[0];

/** The pids of the browser processes that this process, the SDK, has launched: Playwright talks to each over a pipe. */
async function launchedBrowserPids() {
  const { stdout } = await promisify(execFile)("ps", ["-A", "-o", "pid=,ppid=,args="]);
  return stdout
    .split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter(([, ppid, ...args]) => Number(ppid) === process.pid && args.includes("--remote-debugging-pipe"))
    .map(([pid]) => Number(pid));
}

/** Kills the one managed Chrome with SIGKILL, and waits until the SDK has seen it go. */
async function killChrome(page) {
  const pids = await launchedBrowserPids();
  assert.equal(pids.length, 1, `browser processes: ${pids}`);
  const disconnected = once(page.context().browser(), "disconnected");
  process.kill(pids[0], "SIGKILL");
  await disconnected;
}

/**
 * Each of the sessions fails at once, in every method that needs its page. What the runtime held of the lost Chrome is
 * given back; each session keeps only its page and context until it is closed.
 */
async function assertSessionsLost({ site, assertHeld }, sessions) {
  for (const session of sessions) {
    await assert.rejects(session.go(site.page("<p>next</p>")), GONE);
    await assert.rejects(session.step("Click Save"), GONE);
    await assert.rejects(session.extract("The title"), GONE);
    // A fault of the request itself is still told as such.
    await assert.rejects(session.run(" "), { code: "BAD_REQUEST", message: /goal must not be empty/ });
  }
  const perSession = sessions.length;
  const references = { BrowserContext: perSession, Page: perSession };
  await assertHeld({ references, subscriptions: [], cdpSessions: 0, browsers: 0 });
}

/** A new session gets a new Chrome at once; then the old sessions close, and nothing is left. */
async function assertReplaced({ open, site, launches, assertNothingHeld }, sessions) {
  const successor = await open("<title>successor</title>");
  assert.equal(launches.length, 2);
  assert.equal(await successor.page.title(), "successor");
  for (const session of sessions) assert.deepEqual(await session.close(), { ok: true });
  assert.equal((await successor.session.go(site.page("<title>again</title>"))).title, "again");
  await successor.session.close();
  await assertNothingHeld();
}

async function lossRig(t, { reportsDisconnect = true } = {}) {
  const rig = await startRig(t);
  if (!reportsDisconnect) {
    const isBrowserWatch = ({ name, params }) => name === "bridge/subscribe" && params.event === "disconnected";
    rig.host.intercept.fail(isBrowserWatch, { code: "BRIDGE_BAD_REQUEST", times: Infinity });
  }
  return { ...rig, launches: rig.host.intercept.record(isManagedLaunch) };
}

for (const reportsDisconnect of [true, false]) {
  const sdk = reportsDisconnect ? "an SDK that reports the disconnect" : "an SDK that does not report it";

  test(`a Chrome killed between two operations is replaced, with ${sdk}`, async (t) => {
    const rig = await lossRig(t, { reportsDisconnect });
    const victim = await rig.open(FORM);
    const neighbour = await rig.open("<p>neighbour</p>");
    await killChrome(victim.page);

    await assertSessionsLost(rig, [victim.session, neighbour.session]);
    await assertReplaced(rig, [victim.session, neighbour.session]);
  });

  test(`a Chrome killed during a run is replaced, with ${sdk}`, async (t) => {
    const rig = await lossRig(t, { reportsDisconnect });
    const victim = await rig.open(FORM);
    const typing = rig.host.intercept.hold(({ method }) => method === "press");
    rig.service.script("decide", [typeText("Name", "Ada"), click("Save")], done());
    const running = victim.session.run("Fill in the form").then(
      (result) => ({ result }),
      (error) => ({ error }),
    );
    await typing.reached;
    await killChrome(victim.page);
    typing.resume();

    const { result, error } = await running;
    if (error) assert.deepEqual({ code: error.code, message: error.message }, GONE);
    else assert.equal(result.ok, false, JSON.stringify(result));
    await assertSessionsLost(rig, [victim.session]);
    await assertReplaced(rig, [victim.session]);
  });
}

test("a capture that Playwright fails with its own crash text looks for the page's successor", async (t) => {
  const { run, page, host } = await openPage(t, "<p>doomed</p>");
  const resolutions = host.intercept.record("bridge/pageResolveLive");
  // An SDK that passes Playwright's message on, where the harness would have answered BRIDGE_PAGE_CRASHED.
  const isFrameTree = ({ name, cdpMethod }) =>
    name === "bridge/callLifecycleAware" && cdpMethod === "Page.getFrameTree";
  host.intercept.add(isFrameTree, () =>
    Promise.reject(new RpcError("BRIDGE_CALL_FAILED", "cdpSession.send: Target crashed")),
  );
  const crashed = once(page, "crash");
  page.goto("chrome://crash").catch(() => {});
  await crashed;

  await assert.rejects(run([done()]), { code: "AGENT_ERROR", message: /Target crashed/ });
  assert.equal(resolutions.length, 1);
});
