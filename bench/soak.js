// Eight sessions at once, a hundred operations in all: runs, steps, navigations and extracts in turn. The runtime's
// memory, descriptors and threads, and what the SDK host holds for it, must end where they stood after the first ten.
// Resident memory may grow by a little, as allocators keep what they were given.

import { on } from "node:events";
import { fileURLToPath } from "node:url";
import { isDeepStrictEqual } from "node:util";
import { click, done, startRig } from "../harness/testing/index.js";
import { benchContext, cataloguePage, processStats } from "./support.js";

const SESSIONS = 8;
const OPERATIONS = 100;
const FIRST = 10;
/** Growth in the second half tells a leak, which grows with the operations, from what the first uses warm up. */
const HALF = 50;
const RSS_TOLERANCE_MB = 10;
/** The runtime gives some things back in the background, after the operation's reply. */
const RELEASE_LIMIT_MS = 10_000;

/** After a click, the next decision ends the run or the step. */
const clickThenDone = (request) =>
  request.perception.actionObservation ? done()(request) : click({ tag: "button", text: "Add", nth: 0 })(request);

function operations(urls) {
  return [
    ({ session }) => session.run("Add the first item", {}),
    ({ session }) => session.step("Add the first item", {}),
    ({ session }, index) => session.go(urls[index % urls.length]),
    ({ session }) => session.extract("The name of the first item"),
  ];
}

/** What the host holds, once it has stopped changing for a request's while or the limit has passed. */
async function settledHeld(host, previous) {
  const requests = on(host, "served", { signal: AbortSignal.timeout(RELEASE_LIMIT_MS) });
  try {
    while (previous && !isDeepStrictEqual(host.held(), previous)) await requests.next();
  } catch {
    // It differs still.
  } finally {
    await requests.return();
  }
  return host.held();
}

async function snapshot(host, previous) {
  const held = await settledHeld(host, previous?.held);
  return { held, ...(await processStats(host.runtime.pid)) };
}

/** Runs operations `from` to `to` on all sessions at once, each session taking the next one when it is free. */
async function runOperations(drivers, kinds, from, to) {
  let next = from;
  const failures = [];
  await Promise.all(
    drivers.map(async (driver) => {
      while (next < to) {
        const index = next++;
        try {
          await kinds[index % kinds.length](driver, index);
        } catch (error) {
          failures.push(`operation ${index}: ${error.message}`);
        }
      }
    }),
  );
  return failures;
}

const summary = ({ references, subscriptions, cdpSessions, browsers }) =>
  `${Object.values(references).reduce((sum, count) => sum + count, 0)}, ${subscriptions.length}, ${cdpSessions}, ${browsers}`;

function row(figure, measured, reference, met) {
  return { issue: 14, figure: `soak, ${figure}`, measured, reference, goal: "end where they stood", met };
}

/** Answers rows of {issue, figure, measured, reference, goal, met}. */
export async function measureSoak() {
  const t = benchContext();
  try {
    const rig = await startRig(t);
    rig.service.always("decide", clickThenDone);
    const urls = [cataloguePage(100), cataloguePage(200)].map((html) => rig.site.page(html));
    const drivers = [];
    for (let index = 0; index < SESSIONS; index++) drivers.push(await rig.open(urls[index % urls.length]));

    const kinds = operations(urls);
    const failures = await runOperations(drivers, kinds, 0, FIRST);
    const first = await snapshot(rig.host);
    failures.push(...(await runOperations(drivers, kinds, FIRST, HALF)));
    const half = await processStats(rig.host.runtime.pid);
    failures.push(...(await runOperations(drivers, kinds, HALF, OPERATIONS)));
    const last = await snapshot(rig.host, first);
    for (const { session } of drivers) await session.close();

    const same = (name) => row(name, `${last[name]}`, `${first[name]} after ${FIRST}`, last[name] === first[name]);
    return [
      row(`${OPERATIONS} operations in ${SESSIONS} sessions`, `${failures.length} failed`, "", failures.length === 0),
      row(
        "runtime resident memory",
        `${last.rssMB.toFixed(1)} MB`,
        `${first.rssMB.toFixed(1)} MB after ${FIRST}, ${RSS_TOLERANCE_MB} MB allowed`,
        last.rssMB <= first.rssMB + RSS_TOLERANCE_MB,
      ),
      {
        issue: 14,
        figure: `soak, runtime resident memory, operations ${HALF} to ${OPERATIONS}`,
        measured: `${(last.rssMB - half.rssMB).toFixed(1)} MB more`,
        reference: `${half.rssMB.toFixed(1)} MB after ${HALF}`,
        goal: "",
        met: undefined,
      },
      same("descriptors"),
      same("threads"),
      row(
        "SDK host's references, subscriptions, CDP sessions, browsers",
        summary(last.held),
        `${summary(first.held)} after ${FIRST}`,
        isDeepStrictEqual(last.held, first.held),
      ),
      ...failures.map((failure) => row("failure", failure.split("\n")[0].slice(0, 120), "", false)),
    ];
  } finally {
    await t.stop();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureSoak());
