// Drives the scan scripts in the order, and with the arguments, that the runtime does.

import { script } from "./support.js";

const asset = (path) => script(`browser_assets/js/${path}.js`);

export const scripts = {
  cloak: asset("bootstrap/dom_native_cloak"),
  arm: asset("collector/collector_arm"),
  prepare: asset("collector/collector_prepare"),
  teardown: asset("collector/collector_teardown"),
  resized: asset("collector/collector_resized"),
  collector: asset("collector/unified_collector"),
  codec: asset("snapshot/snapshot_codec"),
  candidateSnapshot: asset("standalone/candidate_snapshot"),
  selectorSnapshot: asset("standalone/selector_snapshot"),
  elementPath: asset("probes/element_path"),
  geometry: asset("probes/page_geometry"),
  scrollStep: asset("probes/scroll_step"),
  scrollRestore: asset("probes/scroll_restore"),
  wheelPoint: asset("probes/wheel_point"),
  lockAndSettle: asset("probes/capture_lock_settle"),
  postScan: asset("probes/post_scan_probe"),
  searchBundle: asset("text/search_bundle"),
  textIndex: asset("text/page_text_index"),
};

export const TRANSPORT = "node-identity-v1";
export const TEXT_INDEX_REQUEST = { maxEntries: 2000, maxTextChars: 2000000, maxTotalTextChars: 2000000 };

const PROPS =
  "cursor display opacity visibility pointerEvents touchAction filter contentVisibility width height userSelect position";

/** Arms the page and prepares its snapshot collector; `codecRequest` adds to the codec's request. */
export async function beginScan(page, codecRequest) {
  await page.evaluate(scripts.cloak, true);
  await page.evaluate(scripts.arm, { disableLiveLocalization: false });
  const request = { op: "prepare", PROPS: PROPS.split(" "), compactTransport: TRANSPORT, ...codecRequest };
  await page.evaluate(scripts.codec, request);

  let seenPathsList = [];
  let inPage = 0;
  const collect = (request, from) =>
    page.evaluate(scripts.collector, { ...request, seenPathsFrom: from, seenPathsAdded: seenPathsList.slice(from) });
  return {
    /**
     * Scrolls to `y` and answers what the collector finds there; `overrides` adds to its request, and a `seenPathsList`
     * there replaces the paths seen so far.
     */
    async at(y, { seenPathsList: replaced, ...overrides } = {}) {
      if (replaced) [seenPathsList, inPage] = [replaced, 0];
      await page.evaluate(scripts.scrollStep, { x: 0, y, useBodyScroll: false, dispatchScroll: true });
      const request = {
        positions: [{ x: 0, y }],
        useBodyScroll: false,
        maxNodes: 5000,
        gridStep: 10,
        includeCoordinates: true,
        includeOuterHTML: false,
        dispatchScroll: false,
        deadlineMs: null,
        reversionAbortAnchorY: null,
        windowRest: { x: 0, y: 0 },
        ...overrides,
      };
      let answer = await collect(request, inPage);
      if (answer.seenPathsUnknown) answer = await collect(request, 0);
      seenPathsList.push(...answer.newPaths);
      inPage = seenPathsList.length;
      return answer;
    },
    finalize: () => page.evaluate(scripts.codec, { op: "finalize", compactTransport: TRANSPORT }),
  };
}

/** A whole scan of the first viewport: its element records and its snapshot. */
export async function scanViewport(page, overrides) {
  const scan = await beginScan(page);
  const { e: elements } = await scan.at(0, overrides);
  const { json } = await scan.finalize();
  await page.evaluate(scripts.teardown);
  return { elements, snapshot: JSON.parse(json) };
}
