import { natives } from "../../browser_assets/js/common/natives.js";
import { attempt, boxOf, messageOf } from "../../browser_assets/js/common/dom.js";
import { Standing, checkTarget } from "../../executor/js/element/confirm_target.js";
import { composedContains, elementThroughHosts } from "../../executor/js/fragments/composed_tree.js";
import { hitToward } from "../../executor/js/fragments/hit_testing.js";
import { answersTo } from "../../executor/js/element/perceived_target.js";
import { showsTyping } from "../../executor/js/fragments/typing_field.js";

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

// The topmost element at the centre is looked for in the shadow roots on the way to the element. Its place in the page
// is its box's corner moved by the window's scroll as the probe read it.
function measureInto(probe, element, containerSymbol) {
  const rect = boxOf(element);
  probe.hasBox = rect.width >= MIN_BOX_PX && rect.height >= MIN_BOX_PX;
  if (probe.hasBox) probe.pageOrigin = { x: rect.x + probe.windowScroll.x, y: rect.y + probe.windowScroll.y };
  const x = rect.x + rect.width / 2;
  const y = rect.y + rect.height / 2;
  if (probe.hasBox && x >= 0 && x <= innerWidth && y >= 0 && y <= innerHeight) {
    const hit = hitToward(element, { x, y }, containerSymbol);
    probe.centerHit = hit !== null && composedContains(element, hit);
  }
}

/** The elements that `targets`, each {selector, hostCssChain}, find now, less those not found. */
const elementsOf = (targets, containerSymbol) =>
  natives.filter(
    natives.map(targets, ({ selector, hostCssChain = [] }) =>
      attempt(() => elementThroughHosts({ hostCssChain, innerCss: selector }, containerSymbol), null),
    ),
    (element) => element !== null,
  );

/**
 * Where an earlier action of the decision acted in the element's row, on one of the elements that `edited` finds: what
 * the row reads outside the parts acted on, as `besideEdited` {rowText}, where that is not what the row reads whole
 * and tells the row apart by itself. Read against a first read that tells so, where the element does not stand for the
 * target or its row reads otherwise now, whether it stands in a row that reads so, as `standsBesideEdited`: the row
 * that an earlier action changed is the one that still reads as it did outside what was changed. A row that reads
 * nothing else, or reads as another does with its own part at the same place left out, is told by nothing but the part
 * acted on, which tells nothing now.
 */
function readBesideEdited(probe, element, { target, edited, containerSymbol }) {
  const besideEdited = target?.besideEdited ?? null;
  if (target && (!besideEdited || (probe.stands !== false && probe.rowText === target.rowText))) return;
  const leftOut = natives.filter(
    elementsOf(edited, containerSymbol),
    (other) => other !== element && !composedContains(other, element),
  );
  if (leftOut.length === 0) return;
  // Such a reading is held to also where the element reads like no other now.
  const beside = besideEdited && { ...target, isAlike: true, rowText: besideEdited.rowText, rowOrder: null };
  // The other rows are read with their own parts at the same place left out: a reading that one of them gives so
  // tells the row apart from none, as the part left out may be another row's once the page has moved its rows.
  const alike = new Standing({}, { leftOut }).partsAlike(element, leftOut);
  const rule = new Standing(beside ?? {}, { leftOut: [...leftOut, ...alike] });
  if (besideEdited) {
    probe.standsBesideEdited = rule.standsAlone(element);
    return;
  }
  const rowText = rule.rowOf(element);
  if (rowText !== "" && rowText !== probe.rowText && rule.orderOf(element) === null) probe.besideEdited = { rowText };
}

const textOf = (element) =>
  natives.slice(natives.trim(natives.replace(String(element.textContent), /\s+/g, " ")), 0, MAX_TEXT_UNITS);

/**
 * Describes the element that `selector` finds now, and what tells its row apart: the row's text, and whether another
 * element is alike to it, and where that row does not tell it apart, its order among the rows that read so. A target in
 * a shadow root is found by `selector` in the root of the last host of `hostCssChain` (`containerSymbol` reveals closed
 * roots). With `target`, {label, tag, rowText, rowOrder, isAlike}: the label that the target was perceived by and what a
 * first read found, it also says whether the element stands for the target by the rule of the check before an action,
 * and where it does not, whether the one element that stands for it in the list around it is another. With `place`,
 * what the check before an action is given of a target held to its place alone, it says whether the element stands
 * where the target was perceived, by the rule of that check. With `perceived`, {label, tag}: what the target was
 * perceived by, it says whether the element answers to that, so that a first read of another element is not taken for
 * one of the target. With `typing`, it also says whether what is typed through the element may be quoted, by the
 * typing's own rule. With `edited`, the targets of the decision's actions before this one, each {selector,
 * hostCssChain}, it also reads the element's row outside the parts of it that those act on, and where `target` carries
 * such a reading as `besideEdited` {rowText}, whether the element stands for the target by it. It says how
 * far the window was scrolled as it read, and where the element's box stands in the page.
 */
export default function probeTarget({
  selector,
  hostCssChain = [],
  containerSymbol = "",
  target = null,
  place = null,
  perceived = null,
  typing = false,
  edited = [],
}) {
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
    rowOrder: null,
    stands: null,
    standsElsewhere: null,
    besideEdited: null,
    standsBesideEdited: null,
    rowError: null,
    inPlace: null,
    answers: null,
    showsTyping: false,
    windowScroll: { x: Number(window.scrollX) || 0, y: Number(window.scrollY) || 0 },
    pageOrigin: null,
  };
  const element = attempt(() => elementThroughHosts({ hostCssChain, innerCss: selector }, containerSymbol));
  if (!element) return probe;

  probe.exists = element.isConnected;
  probe.nodeIdentity = attempt(() => identityOf(element)) ?? "";
  probe.tag = natives.toLowerCase(element.tagName);
  probe.text = textOf(element);
  // A row that cannot be read tells no row apart, and says why.
  try {
    // One reading of the page's rows serves all three.
    const rule = new Standing(target ?? {});
    probe.isAlike = rule.hasAlike(element);
    probe.rowText = rule.rowOf(element);
    probe.rowOrder = rule.orderOf(element);
    if (target) {
      probe.stands = rule.standsAlone(element);
      probe.standsElsewhere = !probe.stands && checkTarget(element, target).verdict === "moved";
    }
    if (edited.length > 0) readBesideEdited(probe, element, { target, edited, containerSymbol });
  } catch (cause) {
    probe.rowError = messageOf(cause) || "the page threw while it was read";
  }
  if (place) probe.inPlace = attempt(() => checkTarget(element, place).verdict === "same", null);
  if (perceived) probe.answers = attempt(() => answersTo(element, perceived).isSame, null);
  if (typing) probe.showsTyping = attempt(() => showsTyping(element, containerSymbol), false);
  if (probe.exists) attempt(() => measureInto(probe, element, containerSymbol));
  return probe;
}
