// What the measurements share.

export const median = (values) => values.toSorted((a, b) => a - b)[Math.floor(values.length / 2)];

export async function elapsedMs(work) {
  const startedAt = performance.now();
  await work();
  return performance.now() - startedAt;
}

/** Sections of fifty elements: the section, a heading and twelve rows of four. */
export function cataloguePage(elementCount) {
  const row = (n) =>
    `<div class="row"><span class="name">Item ${n}</span> <a href="/item/${n}">Details</a> <button>Add</button></div>`;
  const section = (s) =>
    `<section><h2>Group ${s}</h2>${Array.from({ length: 12 }, (_, r) => row(s * 12 + r)).join("")}</section>`;
  return `<main style="padding: 20px">${Array.from({ length: elementCount / 50 }, (_, s) => section(s)).join("")}</main>`;
}

/** Linux counts a process's processor time in ticks of a hundredth of a second. */
const TICK_MS = 10;

/** `{ pid, ppid, cpuMs }` of every process that is running now, from /proc. */
export async function processTable() {
  const { readdir, readFile } = await import("node:fs/promises");
  const table = [];
  for (const name of await readdir("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    // The command's name, in parentheses, may hold spaces; the fields that follow it do not.
    const text = await readFile(`/proc/${name}/stat`, "utf8").catch(() => undefined);
    if (!text) continue;
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    table.push({
      pid: Number(name),
      ppid: Number(fields[1]),
      cpuMs: (Number(fields[11]) + Number(fields[12])) * TICK_MS,
    });
  }
  return table;
}

/** The processes below `ancestor`, leaving out `excluded` and whatever it started. */
export function descendants(table, ancestor, excluded) {
  const children = new Map();
  for (const entry of table) children.set(entry.ppid, [...(children.get(entry.ppid) ?? []), entry]);
  const found = [];
  const visit = (pid) => {
    for (const child of children.get(pid) ?? []) {
      if (child.pid === excluded) continue;
      found.push(child);
      visit(child.pid);
    }
  };
  visit(ancestor);
  return found;
}

/** What /proc says of one process: processor time, resident and peak resident size, threads and open descriptors. */
export async function processStats(pid) {
  const { readdir, readFile } = await import("node:fs/promises");
  const status = await readFile(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(status.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))[1]);
  const own = (await processTable()).find((entry) => entry.pid === pid);
  return {
    cpuMs: own.cpuMs,
    rssMB: field("VmRSS") / 1024,
    peakMB: field("VmHWM") / 1024,
    threads: field("Threads"),
    descriptors: (await readdir(`/proc/${pid}/fd`)).length,
  };
}

/** The value below which `share` of `values` lie. */
export function percentile(values, share) {
  const sorted = values.toSorted((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(share * sorted.length) - 1)];
}

/** The stand-in for a test's context that the harness's rig expects. `stop()` runs what the rig left to do at the end. */
export function benchContext() {
  const cleanups = [];
  return {
    passed: true,
    after: (cleanup) => cleanups.push(cleanup),
    diagnostic: (message) => console.error(message),
    stop: async () => {
      for (const cleanup of cleanups.reverse()) await cleanup();
    },
  };
}

/** How often the probe asks, and how long a hello may take. */
const HELLO_INTERVAL_MS = 5;
export const HELLO_LIMIT_MS = 20;

/**
 * Sends "runtime/hello" every few milliseconds until `stop()`. That answers each hello's `{ sentAt, ms }`, and the
 * spans in which the SDK host's own loop stood still for longer than the limit: a hello then waits on the host, whose
 * process serializes the browser's largest answers, and not on the runtime.
 */
export function helloProbe(host) {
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
export function helloLatencies({ hellos, hostStalls }) {
  const overlapsStall = ({ sentAt, ms }) => hostStalls.some(([from, to]) => from < sentAt + ms && to > sentAt);
  return {
    all: hellos.map(({ ms }) => ms),
    clear: hellos.filter((hello) => !overlapsStall(hello)).map(({ ms }) => ms),
    hostStalls: hostStalls.map(([from, to]) => to - from),
  };
}
