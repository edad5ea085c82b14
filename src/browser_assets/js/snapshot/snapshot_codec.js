// Produces the keyed snapshot: in one shot from candidates named by selector and path, or through a live collector that
// lasts for one scan ("prepare", then "finalize", or "finalize-part" for a reader that takes the snapshot's text in
// parts).

import { container, keptCode } from "../common/container.js";
import { natives } from "../common/natives.js";
import { PageSelectors } from "../selector/page_selectors.js";
import { Assembly } from "./assembly.js";
import { COMPACT_TRANSPORT, byteCaps, captureInvalid, encodeSnapshot } from "./encoding.js";
import { discardCollector, preparedCollector } from "./installed_collector.js";
import { KeyedSnapshot } from "./keyed_snapshot.js";
import { LiveCollector } from "./live_collector.js";

function oneShot(candidates, settings) {
  const snapshot = new KeyedSnapshot();
  new Assembly(snapshot, { styleNames: settings.styleNames, selectors: new PageSelectors() }).run(candidates);
  return encodeSnapshot(snapshot, settings, candidates.length).answer;
}

/**
 * The finished answer with its `json` cut to at most `partChars` UTF-16 units from `from`, never inside a surrogate
 * pair, and `next`, where the following part begins, or null after the last. A reader that joins the parts in order
 * has the answer of "finalize", and no one answer of the page is larger than a part.
 */
function partOf(answer, { from, partChars }) {
  if (!Number.isSafeInteger(from) || from < 0 || !Number.isSafeInteger(partChars) || partChars < 2) {
    throw captureInvalid("a part needs a from and a partChars of 2 or more");
  }
  const { json } = answer;
  let end = Math.min(json.length, from + partChars);
  const lead = natives.charCodeAt(json, end - 1);
  if (end < json.length && lead >= 0xd800 && lead < 0xdc00) end -= 1;
  return { ...answer, json: natives.slice(json, from, end), next: end < json.length ? end : null };
}

export default function (request) {
  const { op, cands, PROPS, compactTransport } = request ?? {};
  const transport = compactTransport ?? null;
  if (transport !== null && transport !== COMPACT_TRANSPORT) throw captureInvalid("unknown compact transport");
  const settings = { styleNames: PROPS ?? [], caps: byteCaps(request ?? {}), transport };

  switch (op ?? "one-shot") {
    case "one-shot":
      return oneShot(cands ?? [], settings);
    case "prepare": {
      discardCollector();
      const Collector = keptCode("LiveCollector", LiveCollector);
      container().__unifiedCaptureCollector__ = new Collector(settings);
      return { prepared: true };
    }
    case "abort":
      discardCollector();
      return { aborted: true };
    case "reset":
      preparedCollector().reset();
      return { reset: true };
    case "observe-live":
      return preparedCollector().observe(cands ?? []);
    case "finalize":
      return preparedCollector().finalize(transport);
    case "finalize-part":
      return partOf(preparedCollector().finalize(transport), request);
    default:
      throw captureInvalid(`unknown operation=${op}`);
  }
}
