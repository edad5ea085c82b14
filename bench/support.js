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
