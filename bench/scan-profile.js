// Where the time of one scan position goes, on a catalogue page: the time spent in each function itself, by Chrome's
// sampling profiler, and the browser's own style, layout and garbage collection work inside the scripts, by a trace.
//
//   node bench/scan-profile.js [elements] [y]     a page of 20,000 elements, the position at 0 by default
//
// The scan is made from its first position down to `y`, after two whole scans that let the engine optimise the kept
// collectors, and only the position at `y` is profiled. A function is named with the source module it comes from;
// the anonymous functions of a module are counted together.

import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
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

/** The first line of every page script module, by which a joined script's modules are told apart. */
function moduleHeads() {
  const heads = new Map();
  const visit = (directory) => {
    for (const entry of readdirSync(directory, { withFileTypes: true })) {
      const path = join(directory, entry.name);
      if (entry.isDirectory()) visit(path);
      else if (entry.name.endsWith(".js") && path.includes("/js/")) {
        const head = readFileSync(path, "utf8").split("\n", 1)[0];
        if (!heads.has(head)) heads.set(head, relative(SOURCE_ROOT, path));
      }
    }
  };
  visit(SOURCE_ROOT);
  return heads;
}

/** For a joined script's text, the module that each of its lines belongs to. */
function modulesByLine(source, heads) {
  const lines = source.split("\n");
  const owners = [];
  let owner = "";
  for (let index = 0; index < lines.length; index++) {
    if (/^const \$module\d+ = \(\(\) => \{$/.test(lines[index])) owner = heads.get(lines[index + 1]) ?? "";
    owners[index] = owner;
  }
  return owners;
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
  return Object.entries(BROWSER_WORK).map(([kind, names]) => {
    const found = events.filter((event) => event.ph === "X" && names.includes(event.name));
    return { kind, events: found.length, ms: found.reduce((sum, event) => sum + event.dur / 1000, 0) };
  });
}

async function selfTimes(cdp, profile) {
  const heads = moduleHeads();
  const owners = new Map();
  const ownerOf = async ({ scriptId, lineNumber }) => {
    if (!owners.has(scriptId)) {
      const { scriptSource } = await cdp.send("Debugger.getScriptSource", { scriptId }).catch(() => ({}));
      owners.set(scriptId, scriptSource ? modulesByLine(scriptSource, heads) : []);
    }
    return owners.get(scriptId)[lineNumber] ?? "";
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
    const scanTo = async (profile) => {
      const scan = await beginScan(page);
      for (const at of before) await scan.at(at);
      let answer;
      await profile(async () => (answer = await scan.at(y)));
      await page.evaluate(scripts.teardown);
      return answer.perPositionResults[0];
    };
    for (let round = 0; round < WARM_UP_SCANS; round++) await scanTo((work) => work());

    let profile;
    const phases = await scanTo(async (work) => (profile = await profileCpu(cdp, work)));
    let browserWork;
    await scanTo(async (work) => (browserWork = await traceBrowserWork(cdp, work)));

    console.log(`position at ${y} on ${elements} elements, profiled: ${Math.round(phases.perPositionWallMs)} ms`);
    for (const [name, ms] of Object.entries(phases))
      if (/Ms$/.test(name) && ms >= 0.5) console.log(`  ${name} ${ms.toFixed(1)}`);
    console.log("the browser's own work in a second run of the position:");
    for (const { kind, events, ms } of browserWork) console.log(`  ${kind}: ${ms.toFixed(1)} ms in ${events} events`);
    console.log("time in each function itself, ms:");
    for (const [name, ms] of (await selfTimes(cdp, profile)).slice(0, SHOWN_FUNCTIONS)) {
      console.log(`${ms.toFixed(1).padStart(8)}  ${name}`);
    }
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
