import { natives } from "../../browser_assets/js/common/natives.js";
import { Rows } from "../../browser_assets/js/common/row_text.js";
import { SemanticHints } from "../../browser_assets/js/collector/semantic_hints.js";

const REGISTRY = "__GALVERTINE_BATCH_GUARD_IDENTITY_V1__";
const MAX_TEXT_UNITS = 300;
const MIN_BOX_PX = 2;

// A name that stays with the element for as long as its document lives.
function identityOf(element) {
  const key = Symbol.for(REGISTRY);
  if (window[key]?.document !== document) {
    const epoch = `${natives.toString(Date.now(), 36)}-${natives.slice(natives.toString(Math.random(), 36), 2)}`;
    window[key] = { document, ids: new WeakMap(), next: 0, epoch };
  }
  const registry = window[key];
  if (!registry.ids.has(element)) registry.ids.set(element, `${registry.epoch}:${++registry.next}`);
  return registry.ids.get(element);
}

function measureInto(probe, element) {
  const rect = element.getBoundingClientRect();
  probe.hasBox = rect.width >= MIN_BOX_PX && rect.height >= MIN_BOX_PX;
  const x = rect.x + rect.width / 2;
  const y = rect.y + rect.height / 2;
  if (probe.hasBox && x >= 0 && x <= innerWidth && y >= 0 && y <= innerHeight) {
    const hit = document.elementFromPoint(x, y);
    probe.centerHit = hit !== null && element.contains(hit);
  }
}

const textOf = (element) =>
  natives.slice(natives.trim(natives.replace(String(element.textContent), /\s+/g, " ")), 0, MAX_TEXT_UNITS);

// The page may have broken any of the functions that are called here.
function attempt(read) {
  try {
    return read();
  } catch {
    return undefined;
  }
}

/** Describes the element that `selector` finds now, for comparison with an earlier description. */
export default function probeTarget(selector) {
  const probe = {
    url: location.href,
    exists: false,
    nodeIdentity: "",
    tag: "",
    text: "",
    hasBox: false,
    centerHit: null,
    rowText: "",
    isAlike: false,
  };
  const element = attempt(() => natives.querySelector(document, selector));
  if (!element) return probe;

  probe.exists = element.isConnected;
  probe.nodeIdentity = attempt(() => identityOf(element)) ?? "";
  probe.tag = natives.toLowerCase(element.tagName);
  probe.text = textOf(element);
  const hints = new SemanticHints();
  const rows = new Rows({ labelOf: (field) => hints.labelOf(field) });
  probe.rowText = attempt(() => rows.textOf(element)) ?? "";
  probe.isAlike = attempt(() => rows.hasAlike(element)) ?? false;
  if (probe.exists) attempt(() => measureInto(probe, element));
  return probe;
}
