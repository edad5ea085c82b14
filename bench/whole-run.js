// A whole "agent/run" (capture, decide, click, done) through the harness, on pages of 100, 5,000 and 20,000 elements:
// its wall time and the share of it that the runtime spent waiting by its own rules, the runtime's processor time
// beside that of Chrome and the SDK host, and the runtime's peak memory. On the largest page "runtime/hello" is sent
// every few milliseconds while the run goes on.
//
// The runtime waits by its rules whenever it has no bridge request and no service call outstanding and is not on the
// processor: settling windows, quiet periods and the pauses of its input. That share is the wall time less the union
// of the bridge requests' spans (timed by the SDK host), the service calls' spans (from the debug log) and the
// runtime's processor time. The SDK host shares its process with the stand-in service and the site, so its processor
// time includes theirs.
//
// That host also serializes the browser's answers, of up to 20 MB on the largest page, and its loop stands still
// meanwhile; a hello in flight then waits on the host. Hellos are therefore counted apart when their flight overlaps
// such a stall, and the goal is judged on the others.

import { fileURLToPath } from "node:url";
import { click, done, startRig } from "../harness/testing/index.js";
import { benchContext, cataloguePage, descendants, percentile, processStats, processTable } from "./support.js";

const SIZES = [100, 5000, 20000];
const HELLO_INTERVAL_MS = 5;
const HELLO_LIMIT_MS = 20;
const PEAK_LIMIT_MB = 300;
const CPU_SHARE_LIMIT = 0.1;

const epochMs = () => performance.timeOrigin + performance.now();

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
 * Sends "runtime/hello" every few milliseconds until `stop()`. That answers each hello's `{ sentAt, ms }`, and the
 * spans in which the SDK host's own loop stood still for longer than the limit: a hello then waits on the host, whose
 * process serializes the browser's largest answers, and not on the runtime.
 */
function helloProbe(host) {
  const hellos = [];
  const pending = [];
  const hostStalls = [];
  let tickedAt = performance.now();
  const watch = setInterval(() => {
    const now = performance.now();
    if (now - tickedAt > HELLO_LIMIT_MS) hostStalls.push([tickedAt, now]);
    tickedAt = now;
  }, 1);
  const timer = setInterval(() => {
    const sentAt = performance.now();
    pending.push(host.hello().then(() => hellos.push({ sentAt, ms: performance.now() - sentAt })));
  }, HELLO_INTERVAL_MS);
  return async () => {
    clearInterval(timer);
    clearInterval(watch);
    await Promise.all(pending);
    return { hellos, hostStalls };
  };
}

/** The latencies of the hellos, all of them and those in whose flight the SDK host's loop did not stand still. */
function helloLatencies({ hellos, hostStalls }) {
  const overlapsStall = ({ sentAt, ms }) => hostStalls.some(([from, to]) => from < sentAt + ms && to > sentAt);
  return {
    all: hellos.map(({ ms }) => ms),
    clear: hellos.filter((hello) => !overlapsStall(hello)).map(({ ms }) => ms),
    hostStalls: hostStalls.map(([from, to]) => to - from),
  };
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

    const chromeBefore = descendants(await processTable(), process.pid, pid);
    const [runtimeBefore, hostBefore] = [await processStats(pid), process.cpuUsage()];
    const stopHellos = withHellos ? helloProbe(rig.host) : async () => undefined;
    const startedAt = epochMs();
    const result = await run([click({ tag: "button", text: "Add", nth: 0 }), done()]);
    const endedAt = epochMs();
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
    const busyMs = coveredMs([...bridgeSpans, ...serviceSpans(await rig.logs())], startedAt, endedAt);
    return {
      size,
      wallMs,
      waitShare: Math.max(0, wallMs - busyMs - runtimeMs) / wallMs,
      runtimeMs,
      chromeMs,
      hostMs: (hostCpu.user + hostCpu.system) / 1000,
      peakMB: runtimeAfter.peakMB,
      hellos: hellos && helloLatencies(hellos),
    };
  } finally {
    await t.stop();
  }
}

function rowsFor({ size, wallMs, waitShare, runtimeMs, chromeMs, hostMs, peakMB, hellos }) {
  const elements = `${size.toLocaleString("en")} elements`;
  const rows = [
    {
      issue: 14,
      figure: `whole run, ${elements}: wall time`,
      measured: `${(wallMs / 1000).toFixed(2)} s, ${Math.round(100 * waitShare)}% in prescribed waits`,
      reference: "",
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
      reference: "",
      goal: `under ${PEAK_LIMIT_MB} MB`,
      met: peakMB < PEAK_LIMIT_MB,
    },
  ];
  if (hellos) {
    const [p99, clearP99] = [percentile(hellos.all, 0.99), percentile(hellos.clear, 0.99)];
    const slowestStall = Math.max(0, ...hellos.hostStalls);
    rows.push({
      issue: 14,
      figure: `runtime/hello during the run on ${elements}, 99th percentile`,
      measured:
        `${clearP99.toFixed(1)} ms clear of the SDK host's stalls (${hellos.clear.length} of ${hellos.all.length}); ` +
        `${p99.toFixed(1)} ms of all, slowest ${Math.max(...hellos.all).toFixed(0)} ms`,
      reference: `SDK host's loop stood still ${hellos.hostStalls.length} times, up to ${slowestStall.toFixed(0)} ms`,
      goal: `at most ${HELLO_LIMIT_MS} ms`,
      met: clearP99 <= HELLO_LIMIT_MS,
    });
  }
  return rows;
}

/** Answers rows of {issue, figure, measured, reference, goal, met}. */
export async function measureWholeRuns() {
  const rows = [];
  for (const size of SIZES) rows.push(...rowsFor(await measureSize(size, size === SIZES.at(-1))));
  return rows;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureWholeRuns());
