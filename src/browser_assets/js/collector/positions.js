// Discovers a page's elements at a list of scroll positions. The arm script installs it in the container, and the
// unified collector script calls it there, between the arm and teardown scripts and with a snapshot collector prepared.
// Within one scan an element is reported once.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { tagOf } from "../common/dom.js";
import { isNear } from "../common/scrolling.js";
import { emptyPhase, scanPosition } from "./position_scan.js";

const MAX_MARGIN_PX = 10;
const REVERSION = { minimumPx: 20, share: 0.25, positions: 2 };

function selectorFunction(source) {
  try {
    return container().__safeCssSelector ?? new Function(`return (${source})`)();
  } catch (error) {
    console.error("Failed to parse safeCssSelector:", error);
    return tagOf;
  }
}

/** Notices a page that undoes every scroll, on which further positions would only show the same again. */
class ReversionWatch {
  #anchorY;
  #isWatching;
  #revertedRows = new Set();

  constructor({ reversionAbortAnchorY, useBodyScroll }) {
    this.#anchorY = reversionAbortAnchorY;
    this.#isWatching = Number.isFinite(reversionAbortAnchorY) && !useBodyScroll;
  }

  callsForAbort({ y, actualY, scrollOk }) {
    if (!this.#isWatching || isNear(y, this.#anchorY)) return false;
    const reach = Math.max(REVERSION.minimumPx, REVERSION.share * Math.abs(y - this.#anchorY));
    this.#isWatching = !scrollOk && Math.abs(actualY - this.#anchorY) <= reach;
    return this.#isWatching && this.#revertedRows.add(y).size >= REVERSION.positions;
  }
}

/**
 * Answers `{url, e, withdrawn, newPaths, _phase, perPositionResults}` for one scan request: `withdrawn` names, as
 * {path, discoveryScrollX, discoveryScrollY}, records of earlier positions that no longer hold, for the host to drop.
 */
export async function collectPositions(request) {
  const { positions, deadlineMs, gridStep } = request;
  const settings = {
    ...request,
    dispatchScroll: request.dispatchScroll !== false,
    margin: Math.min(gridStep, MAX_MARGIN_PX),
    selectorFunction: selectorFunction(request.selectorFnCode),
  };
  const seenPaths = new Set(request.seenPathsList);
  const reversions = new ReversionWatch(request);
  const totals = {
    ...emptyPhase(),
    deadlineReached: false,
    programmaticScrollAborted: false,
    programmaticScrollSkippedPositionCount: 0,
    serverPerceptionOnly: true,
  };
  const checkDeadline = () => (totals.deadlineReached = typeof deadlineMs === "number" && Date.now() >= deadlineMs);

  const scans = [];
  for (const position of positions) {
    if (checkDeadline()) break;
    const scan = await scanPosition(position, settings, seenPaths);
    natives.push(scans, scan);
    for (const path of scan.newPaths) seenPaths.add(path);
    for (const [name, amount] of Object.entries(scan.phase)) totals[name] += amount;

    if (reversions.callsForAbort(scan.result)) {
      totals.programmaticScrollAborted = true;
      totals.programmaticScrollSkippedPositionCount = positions.length - scans.length;
      break;
    }
    if (checkDeadline()) break;
  }

  return {
    url: location.href,
    e: natives.flatMap(scans, (scan) => scan.records),
    withdrawn: natives.flatMap(scans, (scan) => scan.withdrawn),
    newPaths: natives.flatMap(scans, (scan) => scan.newPaths),
    _phase: totals,
    perPositionResults: natives.map(scans, (scan) => scan.result),
  };
}
