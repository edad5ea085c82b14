// Where the time of one scan position goes, on a catalogue page: the time spent in each function itself, by Chrome's
// sampling profiler, and the browser's own style, layout and garbage collection work inside the scripts, by a trace.
//
//   node bench/scan-profile.js [elements] [y]     a page of 20,000 elements, the position at 0 by default
//
// The scan is made from its first position down to `y`, after two whole scans that let the engine optimise the kept
// collectors, and only the position at `y` is profiled. A function is named with the source module it comes from;
// the anonymous functions of a module are counted together. A last run of the position counts what it asks the
// browser, by the element asked (by the point, for a hit test): how often one element is asked twice shows at once.

import { readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { isScript, joinScript, joinedModules } from "../cmake/join-script.js";
import { beginScan, scripts } from "../tests/page/scan.js";
import { launchChromium, openPage } from "../tests/page/support.js";
import { cataloguePage } from "./support.js";

const SOURCE_ROOT = fileURLToPath(new URL("../src", import.meta.url));
const STEP_PX = 360;
const WARM_UP_SCANS = 2;
const SAMPLING_INTERVAL_US = 50;
const SHOWN_FUNCTIONS = 40;
/** The browser's own work that a script can cause, by the names of its trace events. */
const BROWSER_WORK = {
  style: ["UpdateLayoutTree", "RecalcStyle", "ScheduleStyleRecalculation"],
  layout: ["Layout", "UpdateLayout"],
  "garbage collection": ["MinorGC", "MajorGC", "V8.GCScavenger", "V8.GCFinalizeMC"],
};
/** What a scan asks the browser, each [where it is defined, its name, and "get" for a getter]. */
const BROWSER_CALLS = [
  ["window", "getComputedStyle"],
  ["Element", "getBoundingClientRect"],
  ["Element", "getClientRects"],
  ["Element", "checkVisibility"],
  ["Document", "elementFromPoint"],
  ["Document", "elementsFromPoint"],
  ["ShadowRoot", "elementFromPoint"],
  ["ShadowRoot", "elementsFromPoint"],
  ["Document", "createRange"],
  ["HTMLElement", "innerText", "get"],
  ["Node", "textContent", "get"],
  ["Element", "getAttributeNames"],
  ["Element", "querySelector"],
];
const COUNTING = "__scanProfileCounts";

/** Each page script under src/, joined, with the file of each of its modules by the name that it gives the module. */
function joinedScripts() {
  const scripts = [];
  const visit = (directory) => {
    for (const entry of readdirSync(directory, { withFileTypes: true })) {
      const path = join(directory, entry.name);
      if (entry.isDirectory()) visit(path);
      else if (entry.name.endsWith(".js") && path.includes("/js/") && isScript(path)) {
        scripts.push({ code: joinScript(path), modules: joinedModules(path) });
      }
    }
  };
  visit(SOURCE_ROOT);
  return scripts;
}

/**
 * For the text of a script that the page ran, the module that each offset in it belongs to, as a sorted list of
 * {at, module}; empty for a script that joins none of ours.
 */
function modulesByOffset(source, scripts) {
  const joined = scripts.find(({ code }) => source.includes(code));
  if (!joined) return [];
  const starts = [];
  for (const { 1: name, index } of source.matchAll(/const (\$module\d+)=\(\(\)=>\{/g)) {
    starts.push({ at: index, module: relative(SOURCE_ROOT, joined.modules.get(name) ?? "") });
  }
  return starts;
}

async function profileCpu(cdp, work) {
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: SAMPLING_INTERVAL_US });
  await cdp.send("Profiler.start");
  await work();
  return (await cdp.send("Profiler.stop")).profile;
}

async function traceBrowserWork(cdp, work) {
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", {
    categories: "devtools.timeline,disabled-by-default-devtools.timeline,v8",
    transferMode: "ReportEvents",
  });
  await work();
  await cdp.send("Tracing.end");
  await complete;
  return browserWorkOf(events);
}

/**
 * Each kind's events, an event inside another of its kind (a scavenge inside its minor collection, a layout inside
 * its update) counted with the outer one only.
 */
function browserWorkOf(events) {
  return Object.entries(BROWSER_WORK).map(([kind, names]) => {
    const found = events
      .filter((event) => event.ph === "X" && names.includes(event.name))
      .sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const endsByThread = new Map();
    const outer = found.filter(({ pid, tid, ts, dur }) => {
      const thread = `${pid}:${tid}`;
      if (ts < (endsByThread.get(thread) ?? -Infinity)) return false;
      endsByThread.set(thread, ts + dur);
      return true;
    });
    return { kind, events: outer.length, ms: outer.reduce((sum, event) => sum + event.dur / 1000, 0) };
  });
}

/**
 * Runs first in the page, before the bootstraps keep their references: each of `calls` counts, while the page's
 * `COUNTING` map is set, the calls by what they ask about (a hit test by its point, a style by its element).
 */
function countCalls(calls, countingName) {
  const countOf = (name, key) => {
    const counts = globalThis[countingName];
    if (!counts) return;
    if (!counts.has(name)) counts.set(name, new Map());
    const byKey = counts.get(name);
    byKey.set(key, (byKey.get(key) ?? 0) + 1);
  };
  for (const [owner, name, kind] of calls) {
    const holder = owner === "window" ? globalThis : globalThis[owner]?.prototype;
    const descriptor = holder && Object.getOwnPropertyDescriptor(holder, name);
    if (!descriptor) continue;
    const label = `${owner === "window" ? "" : `${owner}.`}${name}`;
    if (kind === "get") {
      const { get } = descriptor;
      Object.defineProperty(holder, name, {
        ...descriptor,
        get() {
          countOf(label, this);
          return get.call(this);
        },
      });
      continue;
    }
    const method = descriptor.value;
    const isHitTest = /^elements?FromPoint$/.test(name);
    const counted = {
      [name](...args) {
        countOf(label, isHitTest ? `${args[0]},${args[1]}` : owner === "window" ? args[0] : this);
        return method.apply(this, args);
      },
    }[name];
    Object.defineProperty(holder, name, { ...descriptor, value: counted });
  }
}

/** What the browser was asked in the page while `work` ran: {call, calls, asked, askedTwice, most} of each call. */
async function callCounts(page, work) {
  await page.evaluate((countingName) => (globalThis[countingName] = new Map()), COUNTING);
  await work();
  return page.evaluate((countingName) => {
    const counts = globalThis[countingName];
    globalThis[countingName] = null;
    return [...counts].map(([call, byKey]) => {
      const times = [...byKey.values()];
      return {
        call,
        calls: times.reduce((sum, count) => sum + count, 0),
        asked: byKey.size,
        askedTwice: times.filter((count) => count > 1).length,
        most: Math.max(...times),
      };
    });
  }, COUNTING);
}

async function selfTimes(cdp, profile) {
  const scripts = joinedScripts();
  const owners = new Map();
  const ownerOf = async ({ scriptId, lineNumber, columnNumber }) => {
    if (!owners.has(scriptId)) {
      const { scriptSource } = await cdp.send("Debugger.getScriptSource", { scriptId }).catch(() => ({}));
      const lineStarts = [0];
      for (const { index } of (scriptSource ?? "").matchAll(/\n/g)) lineStarts.push(index + 1);
      owners.set(scriptId, { lineStarts, starts: scriptSource ? modulesByOffset(scriptSource, scripts) : [] });
    }
    const { lineStarts, starts } = owners.get(scriptId);
    const offset = (lineStarts[lineNumber] ?? 0) + columnNumber;
    return starts.findLast(({ at }) => at <= offset)?.module ?? "";
  };
  const nodes = new Map(profile.nodes.map((node) => [node.id, node]));
  const times = new Map();
  for (let index = 0; index < profile.samples.length; index++) {
    const { callFrame } = nodes.get(profile.samples[index]);
    const owner = callFrame.scriptId === "0" ? "" : await ownerOf(callFrame);
    const name = `${callFrame.functionName || "(anonymous)"}${owner && `  ${owner}`}`;
    times.set(name, (times.get(name) ?? 0) + (profile.timeDeltas[index + 1] ?? 0) / 1000);
  }
  return [...times].sort((a, b) => b[1] - a[1]);
}

async function main() {
  const elements = Number(process.argv[2] ?? 20000);
  const y = Number(process.argv[3] ?? 0);
  const browser = await launchChromium();
  try {
    const page = await openPage(browser, cataloguePage(elements));
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Debugger.enable");
    const before = Array.from({ length: Math.floor(y / STEP_PX) }, (_, index) => index * STEP_PX);
    const scanTo = async (profile, on = page) => {
      const scan = await beginScan(on);
      for (const at of before) await scan.at(at);
      let answer;
      await profile(async () => (answer = await scan.at(y)));
      await on.evaluate(scripts.teardown);
      return answer.perPositionResults[0];
    };
    for (let round = 0; round < WARM_UP_SCANS; round++) await scanTo((work) => work());

    let profile;
    const phases = await scanTo(async (work) => (profile = await profileCpu(cdp, work)));
    let browserWork;
    await scanTo(async (work) => (browserWork = await traceBrowserWork(cdp, work)));
    // On a page of its own, so that the counting slows neither the profile nor the trace.
    const first = { content: `(${countCalls})(${JSON.stringify(BROWSER_CALLS)}, ${JSON.stringify(COUNTING)})` };
    const counted = await openPage(browser, cataloguePage(elements), { first });
    let calls;
    await scanTo(async (work) => (calls = await callCounts(counted, work)), counted);

    console.log(`position at ${y} on ${elements} elements, profiled: ${Math.round(phases.perPositionWallMs)} ms`);
    for (const [name, ms] of Object.entries(phases))
      if (/Ms$/.test(name) && ms >= 0.5) console.log(`  ${name} ${ms.toFixed(1)}`);
    console.log("the browser's own work in a second run of the position:");
    for (const { kind, events, ms } of browserWork) console.log(`  ${kind}: ${ms.toFixed(1)} ms in ${events} events`);
    console.log("what the position asked the browser, on a page of its own, by what was asked (an element, a point):");
    console.table(calls);
    console.log("time in each function itself, ms:");
    for (const [name, ms] of (await selfTimes(cdp, profile)).slice(0, SHOWN_FUNCTIONS)) {
      console.log(`${ms.toFixed(1).padStart(8)}  ${name}`);
    }
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
