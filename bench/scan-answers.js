// What the scan scripts and the semantic capture answer on every harness page and on the catalogue pages of the
// benchmarks, so that two versions of the page scripts can be compared: a change made to speed them up must leave
// every answer as it was.
//
//   node bench/scan-answers.js <answers.json> [revision]   the answers of the working tree's scripts, or of a revision's
//   node bench/scan-answers.js --compare <a.json> <b.json> the pages whose answers differ, each with its first difference
//
// The scan is made as the runtime makes it, at three positions, then finalized; its random jitter is seeded, and its
// timings and the site's ports are left out. Pages that change by themselves (a timestamped key, a property graph
// whose order depends on timers) differ between two runs of the same scripts too: run the old version twice to see
// which.

import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { Browsers } from "../harness/sdk-host/index.js";
import { Site } from "../harness/sites/index.js";
import { readAnswer } from "../tests/page/support.js";
import { cataloguePage } from "./support.js";

const REPOSITORY = fileURLToPath(new URL("..", import.meta.url));
const PAGES = fileURLToPath(new URL("../harness/sites/pages", import.meta.url));
/** Pages that never finish loading or that navigate away by themselves. */
const LEFT_OUT = new Set(["event-flood.html", "many-frames.html", "restless.html"]);
const CATALOGUE_SIZES = [1000, 5000];
const POSITIONS = [0, 400, 900];
const SETTLE_MS = 1500;
const PROPS =
  "cursor display opacity visibility pointerEvents touchAction filter contentVisibility width height userSelect position";
const TRANSPORT = "node-identity-v1";
const TIMING = /Ms$/;

/** The page scripts as the tree at `root` (a checkout: its src/ and cmake/) joins them. */
async function scriptsOf(root) {
  const { joinScript } = await import(join(root, "cmake", "join-script.js"));
  const script = (path) => new Function(`return (${joinScript(join(root, "src", path))})`)();
  const asset = (name) => script(`browser_assets/js/${name}.js`);
  return {
    bootstraps: ["action", "shadow", "selector"].map((name) => asset(`bootstrap/${name}_bootstrap`)),
    cloak: asset("bootstrap/dom_native_cloak"),
    arm: asset("collector/collector_arm"),
    teardown: asset("collector/collector_teardown"),
    collector: asset("collector/unified_collector"),
    codec: asset("snapshot/snapshot_codec"),
    scrollStep: asset("probes/scroll_step"),
    semantic: script("retrieval/js/semantic_capture.js"),
  };
}

/** Runs in the page before its own scripts: the scan's jitter repeats from one run to the next. */
function seedRandom() {
  let state = 12345;
  Math.random = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
}

const withoutTimings = (value) => {
  if (Array.isArray(value)) return value.map(withoutTimings);
  if (value === null || typeof value !== "object") return value;
  return Object.fromEntries(
    Object.entries(value)
      .filter(([name]) => !TIMING.test(name))
      .map(([name, member]) => [name, withoutTimings(member)]),
  );
};

async function answersOn(page, scripts) {
  const evaluate = async (...args) => readAnswer(await page.evaluate(...args));
  await evaluate(scripts.cloak, true);
  await evaluate(scripts.arm, { disableLiveLocalization: false });
  await evaluate(scripts.codec, { op: "prepare", PROPS: PROPS.split(" "), compactTransport: TRANSPORT });
  const seenPaths = [];
  const positions = [];
  for (const y of POSITIONS) {
    await evaluate(scripts.scrollStep, { x: 0, y, useBodyScroll: false, dispatchScroll: true });
    const answer = await evaluate(scripts.collector, {
      positions: [{ x: 0, y }],
      useBodyScroll: false,
      maxNodes: 5000,
      gridStep: 10,
      includeCoordinates: true,
      includeOuterHTML: false,
      dispatchScroll: false,
      deadlineMs: null,
      reversionAbortAnchorY: null,
      seenPathsFrom: 0,
      seenPathsAdded: seenPaths,
    });
    seenPaths.push(...(answer.newPaths ?? []));
    positions.push(answer);
  }
  const { json } = await evaluate(scripts.codec, { op: "finalize", compactTransport: TRANSPORT });
  await evaluate(scripts.teardown);
  await evaluate(scripts.scrollStep, { x: 0, y: 0, useBodyScroll: false, dispatchScroll: true });
  const semantic = await evaluate(scripts.semantic, { charGuard: Infinity }).catch((error) => ({
    error: String(error.message),
  }));
  return withoutTimings({ positions, snapshot: JSON.parse(json), semantic });
}

async function writeAnswers(file, root) {
  const scripts = await scriptsOf(root);
  const site = await Site.start();
  const browser = await new Browsers().launch();
  const pages = readdirSync(PAGES).filter((name) => name.endsWith(".html") && !LEFT_OUT.has(name));
  const targets = [
    ...pages.map((name) => [name, site.url(`/${name}`)]),
    ...CATALOGUE_SIZES.map((size) => [`catalogue of ${size}`, site.page(cataloguePage(size), `/catalogue-${size}`)]),
  ];
  const answers = {};
  try {
    for (const [name, url] of targets) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 720 } });
      await context.addInitScript(seedRandom);
      for (const bootstrap of scripts.bootstraps) await context.addInitScript(bootstrap);
      const page = await context.newPage();
      try {
        await page.goto(url);
        await page.waitForTimeout(SETTLE_MS);
        answers[name] = await answersOn(page, scripts);
      } catch (error) {
        answers[name] = { error: String(error.message).split("\n")[0] };
      } finally {
        await context.close();
      }
      process.stderr.write(`${name}\n`);
    }
  } finally {
    await Promise.all([browser.close(), site.close()]);
  }
  // The site listens on ports of its own each time.
  writeFileSync(file, JSON.stringify(answers).replace(/(127\.0\.0\.1|localhost):\d+/g, "$1:PORT"));
}

/** The first place at which `a` and `b` differ, member order included; null where they are the same. */
function firstDifference(a, b, at = "") {
  if (JSON.stringify(a) === JSON.stringify(b)) return null;
  if (a && b && typeof a === "object" && typeof b === "object") {
    const [namesOfA, namesOfB] = [Object.keys(a), Object.keys(b)];
    for (const name of new Set([...namesOfA, ...namesOfB])) {
      const found = firstDifference(a[name], b[name], `${at}.${name}`);
      if (found) return found;
    }
    return `${at}: members in another order`;
  }
  const shown = (value) => JSON.stringify(value)?.slice(0, 160);
  return `${at}: ${shown(a)} against ${shown(b)}`;
}

function compare(fileA, fileB) {
  const [a, b] = [fileA, fileB].map((file) => JSON.parse(readFileSync(file, "utf8")));
  const names = [...new Set([...Object.keys(a), ...Object.keys(b)])];
  const differing = names.filter((name) => firstDifference(a[name], b[name]));
  for (const name of differing) console.log(`${name} ${firstDifference(a[name], b[name])}`);
  console.log(`${names.length - differing.length} of ${names.length} pages answer the same`);
  const failed = names.filter((name) => a[name]?.error || b[name]?.error);
  if (failed.length > 0) console.log(`not scanned: ${failed.join(", ")}`);
}

/** A checkout of `revision`'s scripts and build helpers, in a directory that `work` may use until it returns. */
async function atRevision(revision, work) {
  const directory = mkdtempSync(join(tmpdir(), "scan-answers-"));
  try {
    const archive = join(directory, "scripts.tar");
    execFileSync("git", ["archive", `--output=${archive}`, revision, "src", "cmake"], { cwd: REPOSITORY });
    execFileSync("tar", ["-x", "-f", archive, "-C", directory]);
    return await work(directory);
  } finally {
    rmSync(directory, { recursive: true, force: true });
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [first, ...rest] = process.argv.slice(2);
  if (first === "--compare" && rest.length === 2) compare(...rest);
  else if (first && !first.startsWith("--") && rest.length <= 1) {
    if (rest[0]) await atRevision(rest[0], (root) => writeAnswers(first, root));
    else await writeAnswers(first, REPOSITORY);
  } else {
    console.error("usage: node bench/scan-answers.js <answers.json> [revision] | --compare <a.json> <b.json>");
    process.exitCode = 2;
  }
}
