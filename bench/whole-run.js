// A whole "agent/run" (capture, decide, click, done) through the harness, on pages of 100, 5,000, 20,000 and 40,000
// elements: its wall time and the share of it that the runtime spent waiting by its own rules, the runtime's processor
// time beside that of Chrome and the SDK host, and the runtime's peak memory. On 20,000 elements "runtime/hello" is
// sent every few milliseconds while the run goes on.
//
// The runtime waits by its rules whenever it has no bridge request and no service call outstanding and is not on the
// processor: settling windows, quiet periods and the pauses of its input. That share is the wall time less the union
// of the bridge requests' spans (timed by the SDK host), the service calls' spans (from the debug log) and the
// runtime's processor time. The SDK host shares its process with the stand-in service and the site, so its processor
// time includes theirs.
//
// From 5,000 elements on the wall time is also broken down by kind of bridge request (bench/time-shares.js), so
// that a reader sees where it goes, and the action observation's baseline is timed beside Chrome's own time for its
// commands.
//
// That host also serializes the browser's answers, of up to 20 MB on the largest page, and its loop stands still
// meanwhile; a hello in flight then waits on the host. Hellos are therefore counted apart when their flight overlaps
// such a stall, and the goal is judged on the others.

import { loadavg } from "node:os";
import { fileURLToPath } from "node:url";
import { click, done, startRig } from "../harness/testing/index.js";
import {
  HELLO_LIMIT_MS,
  benchContext,
  cataloguePage,
  descendants,
  helloLatencies,
  helloProbe,
  percentile,
  processStats,
  processTable,
} from "./support.js";
import { describeOwnWork, describeShares, watchTimeShares } from "./time-shares.js";

const SIZES = [100, 5000, 20000, 40000];
const HELLO_SIZE = 20000;
const PEAK_LIMIT_MB = 300;
const PEAK_LIMITS_MB = new Map([[40000, 250]]);
// What the runtime was measured to take before its large answers were read on the pool, which it should not pass.
const PEAK_BEFORE_MB = new Map([
  [5000, 68],
  [20000, 138],
  [40000, 191],
]);
const HELLO_BEFORE_MS = 8.5;
const CPU_SHARE_LIMIT = 0.1;
const BROKEN_DOWN_SIZES = new Set([5000, 20000, 40000]);
const OWN_WORK_LIMIT = 0.02;
const BASELINE_LIMIT_MS = 4000;

const epochMs = () => performance.timeOrigin + performance.now();
// The machine's load over one, five and fifteen minutes: the runtime's share of a run depends on what else runs.
const loadAverage = () =>
  loadavg()
    .map((average) => average.toFixed(1))
    .join(" ");

/** The length of the union of `[start, end]` spans, within `[from, to]`. */
function coveredMs(spans, from, to) {
  let covered = 0;
  let reached = from;
  for (const [start, end] of spans.toSorted((a, b) => a[0] - b[0])) {
    const [clippedStart, clippedEnd] = [Math.max(start, reached), Math.min(end, to)];
    if (clippedEnd > clippedStart) covered += clippedEnd - clippedStart;
    reached = Math.max(reached, clippedEnd);
  }
  return covered;
}

/** The spans of the service calls, from the debug log's requests and responses. */
function serviceSpans(records) {
  const started = new Map();
  const spans = [];
  for (const { timestamp, fields } of records) {
    const id = fields.request_id;
    if (!id || !/ (request|response)$/.test(fields.message)) continue;
    if (fields.message.endsWith("request")) started.set(id, Date.parse(timestamp));
    else if (started.has(id)) spans.push([started.get(id), Date.parse(timestamp)]);
  }
  return spans;
}

/**
 * Records how long the browser took for each CDP command of the action observation, from the SDK host's request to
 * Playwright's answer, before the host encodes it. Answers a function that gives the baseline's three commands: the
 * first observation snapshot, and the accessibility tree and document that follow it.
 */
function watchObservationCommands(host) {
  const commands = [];
  host.intercept.add(
    ({ name }) => name === "bridge/callLifecycleAware",
    async (request, proceed) => {
      const startedAt = performance.now();
      try {
        return await proceed();
      } finally {
        commands.push({ cdpMethod: request.cdpMethod, chromeMs: performance.now() - startedAt });
      }
    },
  );
  return () => {
    const first = commands.findIndex(({ cdpMethod }) => cdpMethod === "DOMSnapshot.captureSnapshot");
    const after = (cdpMethod) => commands.slice(first).find((command) => command.cdpMethod === cdpMethod)?.chromeMs;
    if (first < 0) return undefined;
    return {
      snapshotMs: commands[first].chromeMs,
      treeMs: after("Accessibility.getFullAXTree"),
      documentMs: after("DOM.getDocument"),
    };
  };
}

/** The baseline's span from the runtime's side: from its snapshot's request to the answer of the tree after it. */
function baselineSpan(spans) {
  const observed = spans.filter(({ name }) => name === "bridge/callLifecycleAware");
  const first = observed.findIndex(({ cdpMethod }) => cdpMethod === "DOMSnapshot.captureSnapshot");
  const tree = observed.slice(first).find(({ cdpMethod }) => cdpMethod === "Accessibility.getFullAXTree");
  return first < 0 || !tree ? undefined : tree.end - observed[first].start;
}

async function measureSize(size, withHellos) {
  const t = benchContext();
  const rig = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  try {
    const bridgeSpans = [];
    rig.host.intercept.add(
      () => true,
      async (request, proceed) => {
        const startedAt = epochMs();
        try {
          return await proceed();
        } finally {
          bridgeSpans.push([startedAt, epochMs()]);
        }
      },
    );
    const { session, run } = await rig.open(cataloguePage(size));
    const pid = rig.host.runtime.pid;
    const brokenDown = BROKEN_DOWN_SIZES.has(size);
    const observationCommands = brokenDown ? watchObservationCommands(rig.host) : () => undefined;
    const stopShares = brokenDown ? watchTimeShares(rig.host) : () => undefined;

    const chromeBefore = descendants(await processTable(), process.pid, pid);
    const [runtimeBefore, hostBefore] = [await processStats(pid), process.cpuUsage()];
    const stopHellos = withHellos ? helloProbe(rig.host) : async () => undefined;
    const loadBefore = loadAverage();
    const startedAt = epochMs();
    const result = await run([click({ tag: "button", text: "Add", nth: 0 }), done()]);
    const endedAt = epochMs();
    const load = `${loadBefore} at the start, ${loadAverage()} at the end`;
    const hellos = await stopHellos();
    const [runtimeAfter, hostCpu] = [await processStats(pid), process.cpuUsage(hostBefore)];
    const chromeAfter = descendants(await processTable(), process.pid, pid);
    if (!result.ok) throw new Error(`the run on ${size} elements failed: ${result.reason}`);

    // A Chrome process that ended during the run is not counted, which errs on the runtime's side.
    const cpuBefore = new Map(chromeBefore.map(({ pid: chromePid, cpuMs }) => [chromePid, cpuMs]));
    const chromeMs = chromeAfter.reduce(
      (sum, { pid: chromePid, cpuMs }) => sum + cpuMs - (cpuBefore.get(chromePid) ?? 0),
      0,
    );
    await session.close();
    await rig.host.stop();
    const wallMs = endedAt - startedAt;
    const runtimeMs = runtimeAfter.cpuMs - runtimeBefore.cpuMs;
    const logs = await rig.logs();
    const services = serviceSpans(logs);
    const busyMs = coveredMs([...bridgeSpans, ...services], startedAt, endedAt);
    const breakdown = stopShares(services);
    const firstElements = rig.service.received("decide")[0]?.perception.elements.length ?? 0;
    const baselineTimedOut = logs.some(({ fields }) => fields.message === "shadow baseline capture timed out");
    return {
      size,
      wallMs,
      waitShare: Math.max(0, wallMs - busyMs - runtimeMs) / wallMs,
      runtimeMs,
      chromeMs,
      hostMs: (hostCpu.user + hostCpu.system) / 1000,
      peakMB: runtimeAfter.peakMB,
      firstElements,
      load,
      hellos: hellos && helloLatencies(hellos),
      shares: breakdown?.shares,
      ownWork: breakdown?.ownWork,
      baseline: breakdown && {
        spanMs: baselineSpan(breakdown.spans),
        timedOut: baselineTimedOut,
        chrome: observationCommands(),
      },
    };
  } finally {
    await t.stop();
  }
}

function breakdownRows(elements, shares, ownWork, baseline, load) {
  const seconds = (ms) => (ms === undefined ? "?" : `${(ms / 1000).toFixed(2)} s`);
  const chrome = baseline.chrome ?? {};
  return [
    {
      issue: 20,
      figure: `whole run, ${elements}: where the wall time goes`,
      measured: describeShares(shares),
      reference: "",
      goal: "",
      met: undefined,
    },
    {
      issue: 20,
      figure: `whole run, ${elements}: the runtime's own work`,
      measured: `${(100 * shares.runtime).toFixed(1)}% of the wall time`,
      reference: `load average (1, 5, 15 min) ${load}`,
      goal: `at most ${100 * OWN_WORK_LIMIT}%`,
      met: shares.runtime <= OWN_WORK_LIMIT,
    },
    {
      issue: 20,
      figure: `whole run, ${elements}: the runtime's own work, by the requests around it`,
      measured: describeOwnWork(ownWork),
      reference: "",
      goal: "",
      met: undefined,
    },
    {
      issue: 20,
      figure: `observation baseline, ${elements}`,
      measured: `${seconds(baseline.spanMs)} to the tree's answer, ${baseline.timedOut ? "timed out" : "in time"}`,
      reference:
        `Chrome: snapshot ${seconds(chrome.snapshotMs)}, tree ${seconds(chrome.treeMs)}, ` +
        `document ${seconds(chrome.documentMs)}`,
      goal: `within ${BASELINE_LIMIT_MS / 1000} s`,
      met: !baseline.timedOut,
    },
  ];
}

function rowsFor({
  size,
  wallMs,
  waitShare,
  runtimeMs,
  chromeMs,
  hostMs,
  peakMB,
  firstElements,
  hellos,
  shares,
  ownWork,
  baseline,
  load,
}) {
  const elements = `${size.toLocaleString("en")} elements`;
  const peakLimitMB = PEAK_LIMITS_MB.get(size) ?? PEAK_LIMIT_MB;
  const rows = [
    {
      issue: 14,
      figure: `whole run, ${elements}: wall time`,
      measured: `${(wallMs / 1000).toFixed(2)} s, ${Math.round(100 * waitShare)}% in prescribed waits`,
      reference: `first perception: ${firstElements} elements`,
      goal: "",
      met: undefined,
    },
    {
      issue: 14,
      figure: `whole run, ${elements}: runtime processor time`,
      measured: `${Math.round(runtimeMs)} ms`,
      reference: `Chrome ${Math.round(chromeMs)} ms + SDK host ${Math.round(hostMs)} ms`,
      goal: "at most a tenth",
      met: runtimeMs <= CPU_SHARE_LIMIT * (chromeMs + hostMs),
    },
    {
      issue: 14,
      figure: `whole run, ${elements}: runtime peak memory`,
      measured: `${Math.round(peakMB)} MB`,
      reference: PEAK_BEFORE_MB.has(size) ? `before: ${PEAK_BEFORE_MB.get(size)} MB` : "",
      goal: `at most ${peakLimitMB} MB`,
      met: peakMB <= peakLimitMB,
    },
  ];
  if (shares) rows.push(...breakdownRows(elements, shares, ownWork, baseline, load));
  if (hellos) {
    const [p99, clearP99] = [percentile(hellos.all, 0.99), percentile(hellos.clear, 0.99)];
    const slowestStall = Math.max(0, ...hellos.hostStalls);
    rows.push({
      issue: 14,
      figure: `runtime/hello during the run on ${elements}, 99th percentile`,
      measured:
        `${clearP99.toFixed(1)} ms clear of the SDK host's stalls (${hellos.clear.length} of ${hellos.all.length}); ` +
        `${p99.toFixed(1)} ms of all, slowest ${Math.max(...hellos.all).toFixed(0)} ms`,
      reference:
        `before: ${HELLO_BEFORE_MS} ms clear of stalls; ` +
        `SDK host's loop stood still ${hellos.hostStalls.length} times, up to ${slowestStall.toFixed(0)} ms`,
      goal: `at most ${HELLO_LIMIT_MS} ms`,
      met: clearP99 <= HELLO_LIMIT_MS,
    });
  }
  return rows;
}

/** Answers rows of {issue, figure, measured, reference, goal, met}. */
export async function measureWholeRuns(sizes = SIZES) {
  const rows = [];
  for (const size of sizes) rows.push(...rowsFor(await measureSize(size, size === HELLO_SIZE)));
  return rows;
}

// Run alone, it takes the sizes to measure as arguments.
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const sizes = process.argv.slice(2).map(Number);
  for (const { figure, measured, reference, goal, met } of await measureWholeRuns(sizes.length > 0 ? sizes : SIZES)) {
    console.log([figure, measured, reference, goal, met === undefined ? "" : met ? "met" : "MISSED"].join(" | "));
  }
}
