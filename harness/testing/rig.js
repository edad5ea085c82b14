// Everything that one end-to-end test needs, on ports and in a directory of its own. When the test ends the rig stops
// it all, and fails the test if the runtime broke the protocol, upset the service or did not exit cleanly.

import assert from "node:assert/strict";
import { on } from "node:events";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { isDeepStrictEqual } from "node:util";
import { DecisionService } from "../decision-service/index.js";
import { Browsers, SdkHost } from "../sdk-host/index.js";
import { Site } from "../sites/index.js";
import { runtimeCommand, serviceCertificate } from "./build.js";

const NOTHING_HELD = { references: {}, subscriptions: [], cdpSessions: 0, browsers: 0 };

/** Only a failing test waits this long. */
const RELEASE_LIMIT_MS = 30_000;

/**
 * Starts a runtime, a decision service and a site for the test `t`.
 *   env        more variables for the runtime
 *   exitCode   how the runtime is expected to exit
 *   command, certificate   for a runtime other than the build's: its `{ executable, args }`, and the service's identity
 */
export async function startRig(t, { env, exitCode = 0, command, certificate = serviceCertificate() } = {}) {
  const logDirectory = await mkdtemp(path.join(tmpdir(), "galvertine-test-"));
  const [service, site] = await Promise.all([DecisionService.start({ certificate }), Site.start()]);
  const host = new SdkHost({ ...runtimeCommand(service, { GALVERTINE_LOG_DIR: logDirectory, ...env }), ...command });
  const ownBrowsers = new Browsers();
  const urlOf = (page) => (/^(\/|[a-z]+:)/.test(page) ? new URL(page, site.url("/")).href : site.page(page));

  t.after(async () => {
    const exit = await host.stop();
    await Promise.all([ownBrowsers.closeAll(), service.close(), site.close()]);
    const fault = host.runtime.violation ?? service.faults[0] ?? exitFault(exit, exitCode, host.runtime.stderr);
    if (t.passed && !fault) await rm(logDirectory, { recursive: true, force: true });
    else t.diagnostic(`the runtime's logs are in ${logDirectory}`);
    if (fault) throw fault;
  });

  return {
    host,
    service,
    site,
    logDirectory,
    logs: () => readDebugLog(logDirectory),
    assertHeld: (expected) => assertHeld(host, expected),
    assertNothingHeld: () => assertHeld(host, NOTHING_HELD),

    /** Starts a session in a managed browser. `page` is HTML, a path of the site or a URL. */
    async open(page, { browser, ...params } = {}) {
      const options = { headless: true, useProxy: false, startUrl: urlOf(page), ...browser };
      return drive(await host.startSession({ apiKey: service.apiKey, ...params, browser: options }), service);
    },

    /** As `open`, but attaches a session to a page in a browser of the test's own. */
    async attach(page, params) {
      const context = await (await ownBrowsers.launch()).newContext();
      const ownPage = await context.newPage();
      await ownPage.goto(urlOf(page));
      return drive(await host.attachSession(ownPage, { apiKey: service.apiKey, ...params }), service);
    },
  };
}

/** A rig with one session open on `page`. Besides the options of `startRig`, `session` has those of "session/start". */
export async function openPage(t, page, { session, ...options } = {}) {
  const rig = await startRig(t, options);
  return { ...rig, ...(await rig.open(page, session)) };
}

function drive(session, service) {
  /** Runs the agent on `decisions`, one an iteration. Resolves with the result of "agent/run". */
  async function run(decisions, { goal = "Follow the script", signal, ...options } = {}) {
    service.script("decide", ...decisions);
    const result = session.run(goal, { options }, { signal });
    await result.catch(() => {});
    // A fault says which element was not found; the runtime's own failure only says that the service refused.
    if (service.faults.length > 0) throw service.faults.shift();
    return result;
  }
  return { session, page: session.page, run };
}

function exitFault({ code, signal }, expectedCode, stderr) {
  if (code === expectedCode) return undefined;
  return new Error(`the runtime exited with ${signal ?? code}, not ${expectedCode}\n${stderr}`);
}

/**
 * Compares the members that `expected` has. The runtime gives some things back in the background, so a mismatch is
 * looked at again after each request.
 */
async function assertHeld(host, expected) {
  const held = () => Object.fromEntries(Object.entries(host.held()).filter(([name]) => name in expected));
  const requests = on(host, "served", { signal: AbortSignal.timeout(RELEASE_LIMIT_MS) });
  try {
    while (!isDeepStrictEqual(held(), expected)) await requests.next();
  } catch {
    assert.deepEqual(held(), expected);
  } finally {
    await requests.return();
  }
}

/** The complete records of the debug log so far. */
async function readDebugLog(directory) {
  const names = (await readdir(directory)).filter((name) => name.endsWith(".jsonl")).sort();
  assert.notEqual(names.length, 0, 'there is no debug log; set GALVERTINE_LOG_LEVEL to "debug"');
  const texts = await Promise.all(names.map((name) => readFile(path.join(directory, name), "utf8")));
  return texts.flatMap((text) => text.split("\n").slice(0, -1)).map((line) => JSON.parse(line));
}
