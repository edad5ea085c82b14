// The selectors that an element's tag and attributes give, most stable first. Its position plays no part in them.

import { byAttribute, byClass, byId, byTag, classesIn } from "./matching.js";
import { isBlank, isStableId, isUsableClass, isUsableDataAttribute, isVolatile } from "./stability.js";

const words = (text) => text.trim().split(/\s+/);

const TEST_IDS = words("data-testid data-test data-qa data-cy data-test-id");
const ANCESTOR_ATTRIBUTES = [...TEST_IDS, "aria-label", "name", "role"];
const CHAIN_ATTRIBUTES = [...TEST_IDS, "aria-label", "role", "name"];
const NAMING_ATTRIBUTES = [...ANCESTOR_ATTRIBUTES, "title", "alt", "placeholder", "for"];
const PREFERRED_DATA = words(`
  testid test-id test qa cy id key value date day month year time timestamp title index row col column action name
  field handler event target widget sku item type`).map((name) => `data-${name}`);
const SEMANTIC_ATTRIBUTES = words(`
  name aria-label type role placeholder title alt for href src form list inputmode autocomplete pattern min max step
  maxlength minlength rel download action method aria-labelledby aria-describedby aria-controls aria-haspopup
  aria-level aria-roledescription`);
const STATE_ATTRIBUTES = words(`
  aria-selected aria-checked aria-pressed aria-expanded aria-current aria-valuenow aria-valuetext tabindex disabled
  aria-hidden checked selected required readonly multiple value`);
const FORM_CONTROLS = words("input textarea select button option");
const MEDIA_TAGS = words("img source video audio script");

const MAX_DATA_ATTRIBUTES = 8;
const MAX_SEMANTIC_VALUE_LENGTH = 200;

const pairsOf = (pieces) => pieces.flatMap((first, i) => pieces.slice(i + 1).map((second) => first.and(second)));
const productOf = (firsts, seconds) => firsts.flatMap((first) => seconds.map((second) => first.and(second)));
/** ".a", ".a.b", ".a.b.c" and so on. */
const prefixesOf = (pieces) => pieces.map((_, i) => pieces.slice(0, i + 1).reduce((all, piece) => all.and(piece)));

/** Each piece, then each pair, then each triple. */
function combinationsOf(pieces) {
  if (pieces.length < 2) return pieces;
  const triples = pieces.flatMap((first, i) => productOf([first], pairsOf(pieces.slice(i + 1))));
  return [...pieces, ...pairsOf(pieces), ...triples];
}

function distinct(selectors) {
  const seen = new Set();
  return selectors.filter(({ text }) => !seen.has(text) && seen.add(text));
}

function dataRank(name) {
  const rank = PREFERRED_DATA.indexOf(name);
  return rank < 0 ? PREFERRED_DATA.length : rank;
}

/** Shared by the look-alikes of one scope, such as the rows of a list. Each list is made when it is first needed. */
export class Traits {
  #attributes;
  #dataNames;
  #classes;
  #ancestorList;
  #shortList;
  #longList;

  /** `attributes` maps name to value. */
  constructor(tag, attributes) {
    this.#attributes = attributes;
    this.#dataNames = [...attributes.keys()].filter((name) => isUsableDataAttribute(name, this.#value(name)));
    this.#classes = classesIn(this.#value("class")).filter(isUsableClass).map(byClass);

    const id = this.#value("id");
    this.tag = byTag(tag);
    this.id = id ? byId(id) : null;
    this.stableId = isStableId(id) ? this.id : null;
  }

  /** The tag with its first six classes. */
  get byClasses() {
    return this.#classes.slice(0, 6).reduce((all, piece) => all.and(piece), this.tag);
  }

  /** The element as one link of a chain of ancestors, unique or not; undefined when only its position is left. */
  get chainLink() {
    const piece = this.#pieces(CHAIN_ATTRIBUTES)[0] ?? this.#classes[0];
    return this.stableId ?? (piece && this.tag.and(piece));
  }

  /** What may name the element as the ancestor of another. */
  get ancestorList() {
    return (this.#ancestorList ??= this.#makeAncestorList());
  }

  /** What is tried below an ancestor. */
  get shortList() {
    return (this.#shortList ??= this.#makeShortList());
  }

  /** What is tried on its own, for an element without a stable id. */
  get longList() {
    return (this.#longList ??= this.#makeLongList());
  }

  #makeAncestorList() {
    const classes = this.#classes.slice(0, 3);
    const attributes = this.#pieces([...ANCESTOR_ATTRIBUTES, ...this.#dataNames.slice(0, 1)]);
    const tagged = this.#tagged([...attributes, ...classes, ...pairsOf(classes)]);
    return this.stableId ? [this.stableId, ...tagged] : tagged;
  }

  #makeShortList() {
    const tag = this.tag.text;
    const source = tag === "a" ? ["href"] : MEDIA_TAGS.includes(tag) ? ["src"] : [];
    const pieces = [
      ...(FORM_CONTROLS.includes(tag) ? combinationsOf(this.#semanticPieces().slice(0, 8)) : []),
      ...(this.stableId ? [this.stableId] : []),
      ...this.#steadyPieces(NAMING_ATTRIBUTES),
      ...this.#dataPieces().slice(0, 4),
      ...this.#steadyPieces(source),
      ...prefixesOf(this.#classes.slice(0, 2)),
    ];
    return this.#tagged(distinct(pieces));
  }

  #makeLongList() {
    const data = this.#dataPieces();
    const semantic = this.#semanticPieces();
    const classes = this.#classes;
    const selectors = this.#tagged([
      ...this.#pieces(TEST_IDS),
      ...combinationsOf(data.slice(0, 6)),
      ...combinationsOf(semantic.slice(0, 8)),
      ...productOf(data.slice(0, 4), semantic.slice(0, 4)),
      ...prefixesOf(classes.slice(0, 6)),
      ...pairsOf(classes.slice(0, 4)),
      ...productOf(classes.slice(0, 2), [...data, ...semantic].slice(0, 6)),
      ...combinationsOf(this.#pieces(STATE_ATTRIBUTES).slice(0, 4)),
    ]);
    if (this.id) selectors.push(this.tag.and(this.id), this.id);
    // Of equal selectors the last one stays.
    return distinct(selectors.reverse()).reverse();
  }

  #value(name) {
    return this.#attributes.get(name);
  }

  #tagged(pieces) {
    return pieces.map((piece) => this.tag.and(piece));
  }

  /** A piece for each of the attributes that has a value which `accepts`. */
  #pieces(names, accepts = () => true) {
    const pieces = [];
    for (const name of names) {
      const value = this.#value(name);
      if (!isBlank(value) && accepts(name, value)) pieces.push(byAttribute(name, value));
    }
    return pieces;
  }

  #steadyPieces(names) {
    return this.#pieces(names, (name, value) => !isVolatile(name, value));
  }

  #dataPieces() {
    return this.#pieces(this.#dataNames.toSorted((a, b) => dataRank(a) - dataRank(b)).slice(0, MAX_DATA_ATTRIBUTES));
  }

  #semanticPieces() {
    const isSteady = (name, value) => value.length <= MAX_SEMANTIC_VALUE_LENGTH && !isVolatile(name, value);
    const pieces = this.#pieces(SEMANTIC_ATTRIBUTES, isSteady);
    return this.#hasFixedValue() ? [...pieces, ...this.#pieces(["value"])] : pieces;
  }

  /** Whether `value` says which control this is, rather than what the user entered. */
  #hasFixedValue() {
    const tag = this.tag.text;
    if (tag === "input") return /^(radio|checkbox|submit|button)$/i.test(this.#value("type") ?? "");
    return tag === "option" || tag === "button";
  }
}
