// Where the wall time of a whole run goes: the share of each kind of bridge request, of the service calls, of the
// runtime's own work and of its waits.
//
// A bridge request lasts from its arrival at the SDK host until its answer has gone into the pipe to the runtime, so
// the host's encoding of an answer and most of its crossing are the request's. An instant that several requests cover is shared equally among
// them. An instant that none covers belongs to the runtime: to its own work as far as its processor time in that gap
// goes (read from /proc at every edge of a request), and to its waits for the rest.

import { readFileSync } from "node:fs";

/** Linux counts a process's processor time in ticks of a hundredth of a second. */
const TICK_MS = 10;

const INPUT_METHODS = new Set(["move", "down", "up", "wheel", "click", "press", "insertText", "type", "tap"]);
const WAIT_METHODS = new Set(["waitForTimeout", "waitForFunction", "waitForLoadState", "waitForSelector"]);

export const KINDS = [
  ["probeSnapshot", "probe DOM snapshot"],
  ["collector", "collector"],
  ["accessibility", "accessibility tree"],
  ["input", "input"],
  ["waits", "waits"],
  ["otherBridge", "other bridge requests"],
  ["service", "decision service"],
  ["runtime", "runtime's own work"],
];

/** The kind of one bridge request, from its name and params as the SDK host sees them. */
export function requestKind(name, params) {
  const method = params?.method;
  const cdpMethod = method === "send" ? params.args?.[0] : undefined;
  if (cdpMethod === "DOMSnapshot.captureSnapshot" && params.args[1]?.includePaintOrder) return "probeSnapshot";
  if (cdpMethod === "Accessibility.getFullAXTree") return "accessibility";
  if (cdpMethod?.startsWith("Input.") || INPUT_METHODS.has(method)) return "input";
  if (WAIT_METHODS.has(method)) return "waits";
  if (method === "evaluate" && Array.isArray(params.args?.[1]?.positions)) return "collector";
  return "otherBridge";
}

function cpuMsOf(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12])) * TICK_MS;
  } catch {
    return undefined;
  }
}

/**
 * Watches the bridge requests of `host` and samples the runtime's processor time at every edge. `stop(serviceSpans)`
 * answers `{ wallMs, shares, ownWork, spans }` for the time since the start; `ownWork` is the runtime's own work by
 * the requests before and after its gaps, as `[{ between, ms, gaps }]`, the most first; `spans` are the bridge
 * requests' `{ kind, name, call, cdpMethod, start, end }`, in the order of their answers.
 */
export function watchTimeShares(host) {
  const epochMs = (at) => performance.timeOrigin + at;
  const clock = () => epochMs(performance.now());
  const pid = host.runtime.pid;
  const samples = [];
  const sample = (at = clock()) => samples.push([at, cpuMsOf(pid)]);
  const spans = [];
  const onAnswered = ({ method, params, receivedAt, answeredAt }) => {
    sample(epochMs(answeredAt));
    const cdpMethod = params?.method === "send" ? params.args?.[0] : undefined;
    const kind = requestKind(method, params);
    spans.push({
      kind,
      name: method,
      call: params?.method,
      cdpMethod,
      start: epochMs(receivedAt),
      end: epochMs(answeredAt),
    });
  };
  const removeSampler = host.intercept.add(
    () => true,
    (request, proceed) => {
      sample();
      return proceed();
    },
  );
  host.runtime.on("answered", onAnswered);
  sample();
  const startedAt = clock();
  return (serviceSpans = []) => {
    const endedAt = clock();
    sample();
    removeSampler();
    host.runtime.off("answered", onAnswered);
    const all = [...spans, ...serviceSpans.map(([start, end]) => ({ kind: "service", start, end }))];
    return { wallMs: endedAt - startedAt, ...shareOut(all, samples, startedAt, endedAt), spans };
  };
}

/** The processor time at `at`: that of the sample taken nearest to it. `samples` are in order of time. */
function cpuAt(samples, at) {
  let [low, high] = [0, samples.length - 1];
  while (low < high) {
    const middle = (low + high) >> 1;
    if (samples[middle][0] < at) low = middle + 1;
    else high = middle;
  }
  const nearest = low > 0 && at - samples[low - 1][0] < samples[low][0] - at ? low - 1 : low;
  return samples[nearest][1] ?? 0;
}

/** What a span is called where the own work beside it is told. */
const spanLabel = ({ kind, name, call, cdpMethod }) =>
  kind === "service" ? "decision service" : (cdpMethod ?? call ?? name);

function shareOut(spans, samples, from, to) {
  const totals = Object.fromEntries(KINDS.map(([kind]) => [kind, 0]));
  const ownWork = new Map();
  const lastEnded = (at) =>
    spans.filter(({ end }) => end <= at).reduce((last, span) => (last?.end >= span.end ? last : span), undefined);
  const firstStarted = (at) =>
    spans
      .filter(({ start }) => start >= at)
      .reduce((first, span) => (first?.start <= span.start ? first : span), undefined);
  const edges = [...new Set([from, to, ...spans.flatMap(({ start, end }) => [start, end])])]
    .filter((edge) => edge >= from && edge <= to)
    .sort((a, b) => a - b);
  samples.sort((a, b) => a[0] - b[0]);
  const known = samples.filter(([, cpu]) => cpu !== undefined);
  let gapStart;
  const closeGap = (at) => {
    if (gapStart === undefined) return;
    const length = at - gapStart;
    const busy = Math.min(length, Math.max(0, cpuAt(known, at) - cpuAt(known, gapStart)));
    totals.runtime += busy;
    totals.waits += length - busy;
    if (busy > 0) {
      const [before, after] = [lastEnded(gapStart), firstStarted(at)];
      const between = `${before ? spanLabel(before) : "start"} -> ${after ? spanLabel(after) : "end"}`;
      const entry = ownWork.get(between) ?? { between, ms: 0, gaps: 0 };
      ownWork.set(between, { between, ms: entry.ms + busy, gaps: entry.gaps + 1 });
    }
    gapStart = undefined;
  };
  for (let i = 0; i + 1 < edges.length; i += 1) {
    const [start, end] = [edges[i], edges[i + 1]];
    const active = spans.filter((span) => span.start <= start && span.end >= end);
    if (active.length === 0) {
      gapStart ??= start;
      continue;
    }
    closeGap(start);
    for (const { kind } of active) totals[kind] += (end - start) / active.length;
  }
  closeGap(to);
  const wallMs = to - from;
  return {
    shares: Object.fromEntries(Object.entries(totals).map(([kind, ms]) => [kind, ms / wallMs])),
    ownWork: [...ownWork.values()].sort((a, b) => b.ms - a.ms),
  };
}

/** "probe DOM snapshot 48%, collector 20%, ..." */
export function describeShares(shares) {
  return KINDS.map(([kind, label]) => `${label} ${(100 * shares[kind]).toFixed(1)}%`).join(", ");
}

/** "123 ms after DOMSnapshot.captureSnapshot -> Runtime.evaluate (13 gaps), ...": the `count` largest. */
export function describeOwnWork(ownWork, count = 5) {
  return ownWork
    .slice(0, count)
    .map(({ between, ms, gaps }) => `${Math.round(ms)} ms in ${between} (${gaps} ${gaps === 1 ? "gap" : "gaps"})`)
    .join(", ");
}
