// The figures of the Google Benchmark executables in bench/micro/, each beside its reference. Each executable runs once,
// from the project's root, and answers in its JSON form.

import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";

const REPOSITORY = fileURLToPath(new URL("..", import.meta.url));
const BIN = path.resolve(REPOSITORY, process.env.GALVERTINE_BUILD_DIR || "build/release", "bin");
const MB = 1e6;
const SECONDS = { ns: 1e-9, us: 1e-6, ms: 1e-3, s: 1 };
/** The cap of every table of the settlement coordinator. */
const TABLE_CAP = 4096;

/** Answers the benchmarks of `name`_bench by their names, with `seconds` per iteration and their counters. */
async function runBenchmark(name) {
  const { stdout } = await promisify(execFile)(path.join(BIN, `${name}_bench`), ["--benchmark_format=json"], {
    cwd: REPOSITORY,
    maxBuffer: 64 * MB,
  });
  const results = new Map();
  for (const entry of JSON.parse(stdout).benchmarks) {
    if (entry.run_type !== "iteration") continue;
    // Without the suffixes of the run's settings, such as "/real_time".
    const key = entry.name.replace(/\/(real_time|manual_time|iterations:\d+|min_time:[\d.]+)/g, "");
    results.set(key, { ...entry, seconds: entry.real_time * SECONDS[entry.time_unit] });
  }
  const at = (benchmark) => {
    const result = results.get(benchmark);
    if (!result) throw new Error(`${name}_bench has no ${benchmark}`);
    return result;
  };
  return at;
}

const ms = (seconds) => `${(seconds * 1000).toFixed(seconds < 0.01 ? 2 : 1)} ms`;
const mbPerSecond = (result) => `${Math.round(result.bytes_per_second / MB)} MB/s`;
const perSecond = (result) => `${Math.round(result.items_per_second).toLocaleString("en")}/s`;
const times = (ratio) => `${ratio.toFixed(2)} times`;

/** Whether four (or `factor`) times the size costs at most five (or 1.25 × `factor`) times as much. */
function growthRow(issue, figure, small, large, factor = 4) {
  const ratio = large.seconds / small.seconds;
  return {
    issue,
    figure: `${figure}, ${factor} times the size`,
    measured: times(ratio),
    reference: ms(small.seconds),
    goal: `at most ${1.25 * factor} times`,
    met: ratio <= 1.25 * factor,
  };
}

async function runtimeRows() {
  const [runtime, json] = [await runBenchmark("runtime"), await runBenchmark("json")];
  const hello = runtime("spawn_to_hello_reply");
  const node = runtime("reference_empty_node_process");
  const [parse, nodeParse] = [json("parse_20_mb"), json("node_parse_20_mb")];
  return [
    {
      issue: 2,
      figure: "spawn to the reply to runtime/hello",
      measured: ms(hello.seconds),
      reference: `node -e "" ${ms(node.seconds)}`,
      goal: "at most half",
      met: hello.seconds <= node.seconds / 2,
    },
    {
      issue: 2,
      figure: "peak resident size, idle after hello",
      measured: `${hello.resident_MB.toFixed(1)} MB`,
      reference: `node -e "" ${node.resident_MB.toFixed(1)} MB`,
      goal: "at most 25 MB",
      met: hello.resident_MB <= 25,
    },
    {
      issue: 2,
      figure: "JSON parsing of 20 MB",
      measured: mbPerSecond(parse),
      reference: `JSON.parse ${mbPerSecond(nodeParse)}`,
      goal: "at least the reference",
      met: !nodeParse.error_occurred && parse.bytes_per_second >= nodeParse.bytes_per_second,
    },
  ];
}

async function serviceClientRows() {
  const at = await runBenchmark("service_client");
  return [10, 50].map((percent) => {
    const [sealed, zlib] = [at(`write_and_seal/${percent}`), at(`zlib_alone/${percent}`)];
    return {
      issue: 4,
      figure: `writing and sealing a 20 MB request, ${percent}% dynamic`,
      measured: ms(sealed.seconds),
      reference: `zlib level 6 ${ms(zlib.seconds)}`,
      goal: "at most 1.25 times",
      met: sealed.seconds <= 1.25 * zlib.seconds,
    };
  });
}

async function proxyBridgeRows() {
  const at = await runBenchmark("proxy_bridge");
  const [bridged, direct] = [at("tunnel/bridged"), at("tunnel/direct")];
  return [
    {
      issue: 5,
      figure: "a tunnel through the proxy bridge",
      measured: mbPerSecond(bridged),
      reference: `without it ${mbPerSecond(direct)}`,
      goal: "at least half",
      met: bridged.bytes_per_second >= direct.bytes_per_second / 2,
    },
  ];
}

async function traceBrokerRows() {
  const at = await runBenchmark("trace_broker");
  const [intake, copy] = [at("trace_intake"), at("copy_of_the_json")];
  return [
    {
      issue: 6,
      figure: "trace intake, parsed events",
      measured: perSecond(intake),
      reference: `a copy of the JSON ${perSecond(copy)}`,
      goal: "at least 500,000/s",
      met: !intake.error_occurred && intake.items_per_second >= 500_000,
    },
  ];
}

async function pageSettleRows() {
  const at = await runBenchmark("page_settle");
  const large = at("projections/20000");
  const flood = at("event_flood");
  return [
    {
      issue: 7,
      figure: "three projections from the answers' text, 20,000 elements (processor time)",
      measured: ms(large.share_of_chrome * (large.chrome_ms / 1000)),
      reference: `Chrome ${Math.round(large.chrome_ms)} ms`,
      goal: "at most a tenth",
      met: large.share_of_chrome <= 0.1,
    },
    growthRow(7, "three projections", at("projections/5000"), large),
    {
      issue: 7,
      figure: "largest coordinator table after a million events",
      measured: `${flood.largest_table} entries`,
      reference: `cap ${TABLE_CAP}`,
      goal: "within the cap",
      met: !flood.error_occurred && flood.largest_table <= TABLE_CAP,
    },
  ];
}

async function managedBrowserRows() {
  const at = await runBenchmark("managed_browser");
  const reference = at("read_and_parse_only");
  return ["direct", "through_the_pump", "from_a_child_session"].map((way) => {
    const intake = at(`intake/${way}`);
    return {
      issue: 8,
      figure: `small CDP events, pipe to coordinator, ${way.replaceAll("_", " ")}`,
      measured: `${perSecond(intake)}${intake.error_occurred ? " (events lost)" : ", none lost"}`,
      reference: `read and parse only ${perSecond(reference)}`,
      goal: "at least 50,000/s, none lost",
      met: !intake.error_occurred && intake.items_per_second >= 50_000,
    };
  });
}

async function perceptionRows() {
  const at = await runBenchmark("perception");
  const reference = at("parse_and_write/20000");
  const rows = [];
  for (const [kind, name] of [
    ["page_alone", "a page alone"],
    ["compact_page_alone", "a page in the compact transport"],
    ["page_with_frame", "a page with a cross-origin frame"],
  ]) {
    const [small, large] = [at(`${kind}/5000`), at(`${kind}/20000`)];
    rows.push({
      issue: 9,
      figure: `host decoding and merging, ${name}, 20,000 elements`,
      measured: mbPerSecond(large),
      reference: `parse and write ${mbPerSecond(reference)}`,
      goal: "at least 100 MB/s",
      met: !large.error_occurred && large.bytes_per_second >= 100 * MB,
    });
    rows.push(growthRow(9, `host time, ${name}`, small, large));
  }
  return rows;
}

async function actionObservationRows() {
  const at = await runBenchmark("action_observation");
  return [
    ["report_on_batch", "report on a batch"],
    ["read_snapshot", "reading a DOM snapshot"],
  ].flatMap(([kind, name]) => [
    growthRow(12, `${name}, 8,000 nodes`, at(`${kind}/2000`), at(`${kind}/8000`)),
    growthRow(12, `${name}, 32,000 nodes`, at(`${kind}/8000`), at(`${kind}/32000`)),
  ]);
}

/** Answers rows of {issue, figure, measured, reference, goal, met}. The executables run one after the other. */
export async function measureMicro() {
  const rows = [];
  for (const measure of [
    runtimeRows,
    serviceClientRows,
    proxyBridgeRows,
    traceBrokerRows,
    pageSettleRows,
    managedBrowserRows,
    perceptionRows,
    actionObservationRows,
  ]) {
    rows.push(...(await measure()));
  }
  return rows;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureMicro());
