// Runs every measurement, one after the other, and prints one table: each figure beside its reference and its goal,
// and whether it is met. scripts/bench builds what it needs first. The machine's load is printed with it, since a
// busy machine slows the runtime and its references alike, but not always by as much.

import { loadavg } from "node:os";
import { measureAlikeRows } from "./alike-rows.js";
import { measureBusyPages } from "./busy-pages.js";
import { measureMicro } from "./micro.js";
import { measurePageScripts } from "./page-scripts.js";
import { measurePopupPointer } from "./popup-pointer.js";
import { measureSecondSession } from "./second-session.js";
import { measureSemanticCapture } from "./semantic-capture.js";
import { measureSlottedGrid } from "./slotted-grid.js";
import { measureSoak } from "./soak.js";
import { measureTargetCheck } from "./target-check.js";
import { measureTraceEnd } from "./trace-end.js";
import { measureWholeRuns } from "./whole-run.js";

const MEASUREMENTS = [
  ["the benchmarks of bench/micro", measureMicro],
  ["page scripts", async () => (await measurePageScripts()).map((row) => ({ issue: 9, ...row }))],
  ["semantic capture", async () => (await measureSemanticCapture()).map((row) => ({ issue: 13, ...row }))],
  ["second session", async () => (await measureSecondSession()).map((row) => ({ issue: 8, ...row }))],
  ["target check", async () => (await measureTargetCheck()).map((row) => ({ issue: 25, ...row }))],
  ["slotted grid", async () => (await measureSlottedGrid()).map((row) => ({ issue: 28, ...row }))],
  ["controls that read alike", measureAlikeRows],
  ["whole runs", measureWholeRuns],
  ["soak", measureSoak],
  ["busy pages", measureBusyPages],
  ["pointer moves behind a popup", measurePopupPointer],
  ["a trace's end", measureTraceEnd],
];

const COLUMNS = ["issue", "figure", "measured", "reference", "goal", "met"];
const load = () =>
  loadavg()
    .map((average) => average.toFixed(1))
    .join(" ");
const verdict = (met) => (met === undefined ? "" : met ? "yes" : "NO");

function table(rows) {
  const cells = rows.map((row) => COLUMNS.map((column) => String(column === "met" ? verdict(row.met) : row[column])));
  const widths = COLUMNS.map((column, index) => Math.max(column.length, ...cells.map((line) => line[index].length)));
  const line = (values) =>
    values
      .map((value, index) => value.padEnd(widths[index]))
      .join(" | ")
      .trimEnd();
  return [line(COLUMNS), widths.map((width) => "-".repeat(width)).join("-|-"), ...cells.map(line)].join("\n");
}

const rows = [];
const startedLoad = load();
const startedAt = new Date();
for (const [name, measure] of MEASUREMENTS) {
  process.stderr.write(`measuring ${name} (load ${load()})\n`);
  try {
    rows.push(...(await measure()));
  } catch (error) {
    rows.push({
      issue: "",
      figure: name,
      measured: `failed: ${error.message.split("\n")[0]}`,
      reference: "",
      goal: "",
      met: false,
    });
  }
}

const judged = rows.filter(({ met }) => met !== undefined);
console.log(`${startedAt.toISOString()}, ${process.env.GALVERTINE_BUILD_DIR || "build/release"}`);
console.log(`load average (1, 5, 15 min): ${startedLoad} at the start, ${load()} at the end`);
console.log(table(rows));
console.log(`${judged.filter(({ met }) => met).length} met, ${judged.filter(({ met }) => !met).length} missed`);
