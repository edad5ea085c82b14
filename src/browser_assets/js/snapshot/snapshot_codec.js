// Produces the keyed snapshot: in one shot from candidates named by selector and path, or through a live collector that
// lasts for one scan ("prepare", then "finalize").

import { container, keptCode } from "../common/container.js";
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
    default:
      throw captureInvalid(`unknown operation=${op}`);
  }
}
