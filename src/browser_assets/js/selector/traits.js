// The selectors that an element's tag and attributes give, most stable first. Its position plays no part in them.

import { natives } from "../common/natives.js";
import { cached } from "../common/dom.js";
import { byAttribute, byClass, byId, byTag, classesIn } from "./matching.js";
import { isBlank, isStableId, isUsableClass, isUsableDataAttribute, isVolatile } from "./stability.js";

const words = (text) => natives.split(natives.trim(text), /\s+/);

const TEST_IDS = words("data-testid data-test data-qa data-cy data-test-id");
const ANCESTOR_ATTRIBUTES = [...TEST_IDS, "aria-label", "name", "role"];
const CHAIN_ATTRIBUTES = [...TEST_IDS, "aria-label", "role", "name"];
const NAMING_ATTRIBUTES = [...ANCESTOR_ATTRIBUTES, "title", "alt", "placeholder", "for"];
const PREFERRED_DATA = natives.map(
  words(`
  testid test-id test qa cy id key value date day month year time timestamp title index row col column action name
  field handler event target widget sku item type`),
  (name) => `data-${name}`,
);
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

// Most elements have few attributes, so that most of these lists are empty: those are made at once.

const pairsOf = (pieces) =>
  pieces.length < 2
    ? []
    : natives.flatMap(pieces, (first, i) => natives.map(natives.slice(pieces, i + 1), (second) => first.and(second)));
const productOf = (firsts, seconds) =>
  firsts.length === 0 || seconds.length === 0
    ? []
    : natives.flatMap(firsts, (first) => natives.map(seconds, (second) => first.and(second)));
/** ".a", ".a.b", ".a.b.c" and so on. */
const prefixesOf = (pieces) =>
  natives.map(pieces, (_, i) => natives.reduce(natives.slice(pieces, 0, i + 1), (all, piece) => all.and(piece)));

/** Each piece, then each pair, then each triple. */
function combinationsOf(pieces) {
  if (pieces.length < 2) return pieces;
  const triples = natives.flatMap(pieces, (first, i) => productOf([first], pairsOf(natives.slice(pieces, i + 1))));
  return [...pieces, ...pairsOf(pieces), ...triples];
}

function distinct(selectors) {
  const seen = new Set();
  return natives.filter(selectors, ({ text }) => !seen.has(text) && seen.add(text));
}

function dataRank(name) {
  const rank = natives.indexOf(PREFERRED_DATA, name);
  return rank < 0 ? PREFERRED_DATA.length : rank;
}

/** What stands for an address that may change among traits: elements that differ by such addresses alone share them. */
const CHANGING_ADDRESS = Object.freeze({});

/**
 * What tells the traits of elements apart by the attribute `name` that holds `value`: the value, but for an address
 * that may read otherwise on the next visit. `judged` takes the name and whether it may, for each address; `verdicts`
 * keeps them by name and value for every element asked about, as many may share an address.
 */
export function traitValueOf(name, value, judged, verdicts) {
  // Of the attributes, "href" and "src" alone hold addresses, which give a piece only where they may not change.
  if (name !== "href" && name !== "src") return value;
  const isChanging = cached(
    cached(verdicts, name, () => new Map()),
    value,
    () => isVolatile(name, value),
  );
  natives.push(judged, name, isChanging);
  return isChanging ? CHANGING_ADDRESS : value;
}

/** Shared by the look-alikes of one scope, such as the rows of a list. Each list is made when it is first needed. */
export class Traits {
  #attributes;
  #dataNames;
  #classes;
  #ancestorList;
  #shortList;
  #longList;
  /** By attribute name: its piece, and whether it is volatile. The lists share them. */
  #pieceByName = new Map();
  #volatility = new Map();

  /** `attributes` maps name to value; `judged` lists each address among them and its verdict, as `traitValueOf`. */
  constructor(tag, attributes, judged = []) {
    this.#attributes = attributes;
    for (let index = 0; index < judged.length; index += 2) this.#volatility.set(judged[index], judged[index + 1]);
    this.#dataNames = natives.filter([...natives.keys(attributes)], (name) =>
      isUsableDataAttribute(name, this.#value(name)),
    );
    this.#classes = natives.map(natives.filter(classesIn(this.#value("class")), isUsableClass), byClass);

    const id = this.#value("id");
    this.tag = byTag(tag);
    this.id = id ? byId(id) : null;
    this.stableId = isStableId(id) ? this.id : null;
  }

  /** The tag with its first six classes. */
  get byClasses() {
    return natives.reduce(natives.slice(this.#classes, 0, 6), (all, piece) => all.and(piece), this.tag);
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
    const classes = natives.slice(this.#classes, 0, 3);
    const attributes = this.#pieces([...ANCESTOR_ATTRIBUTES, ...natives.slice(this.#dataNames, 0, 1)]);
    const tagged = this.#tagged([...attributes, ...classes, ...pairsOf(classes)]);
    return this.stableId ? [this.stableId, ...tagged] : tagged;
  }

  #makeShortList() {
    const tag = this.tag.text;
    const source = tag === "a" ? ["href"] : natives.includes(MEDIA_TAGS, tag) ? ["src"] : [];
    const semantic = natives.includes(FORM_CONTROLS, tag) ? natives.slice(this.#semanticPieces(), 0, 8) : [];
    const naming = this.#steadyPieces(NAMING_ATTRIBUTES);
    const data = natives.slice(this.#dataPieces(), 0, 4);
    const sources = this.#steadyPieces(source);
    // Most elements give none of these pieces, as a link whose address may change gives none: their list is empty.
    if (!this.stableId && !(semantic.length + naming.length + data.length + sources.length + this.#classes.length)) {
      return [];
    }
    const pieces = [
      ...combinationsOf(semantic),
      ...(this.stableId ? [this.stableId] : []),
      ...naming,
      ...data,
      ...sources,
      ...prefixesOf(natives.slice(this.#classes, 0, 2)),
    ];
    return this.#tagged(distinct(pieces));
  }

  #makeLongList() {
    const data = this.#dataPieces();
    const semantic = this.#semanticPieces();
    const classes = this.#classes;
    const testIds = this.#pieces(TEST_IDS);
    const states = this.#pieces(STATE_ATTRIBUTES);
    // Most elements give none of these pieces: then their id alone, if any, is tried.
    if (!(data.length + semantic.length + classes.length + testIds.length + states.length)) {
      return this.id ? [this.tag.and(this.id), this.id] : [];
    }
    const selectors = this.#tagged([
      ...testIds,
      ...combinationsOf(natives.slice(data, 0, 6)),
      ...combinationsOf(natives.slice(semantic, 0, 8)),
      ...productOf(natives.slice(data, 0, 4), natives.slice(semantic, 0, 4)),
      ...prefixesOf(natives.slice(classes, 0, 6)),
      ...pairsOf(natives.slice(classes, 0, 4)),
      ...productOf(natives.slice(classes, 0, 2), natives.slice([...data, ...semantic], 0, 6)),
      ...combinationsOf(natives.slice(states, 0, 4)),
    ]);
    if (this.id) natives.push(selectors, this.tag.and(this.id), this.id);
    // Of equal selectors the last one stays.
    return natives.reverse(distinct(natives.reverse(selectors)));
  }

  #value(name) {
    return this.#attributes.get(name);
  }

  #tagged(pieces) {
    return natives.map(pieces, (piece) => this.tag.and(piece));
  }

  /** A piece for each of the attributes that has a value which `accepts`. Most elements have few of `names`. */
  #pieces(names, accepts = null) {
    const pieces = [];
    const attributes = this.#attributes;
    if (attributes.size === 0) return pieces;
    for (let index = 0; index < names.length; index++) {
      const value = attributes.get(names[index]);
      if (value !== undefined && !isBlank(value) && (accepts === null || accepts(names[index], value))) {
        pieces[pieces.length] = cached(this.#pieceByName, names[index], (name) => byAttribute(name, value));
      }
    }
    return pieces;
  }

  /** Whether the attribute of `name`, which holds `value`, may read otherwise on the next visit. */
  #isVolatile(name, value) {
    return cached(this.#volatility, name, () => isVolatile(name, value));
  }

  #steadyPieces(names) {
    return this.#pieces(names, (name, value) => !this.#isVolatile(name, value));
  }

  #dataPieces() {
    return this.#pieces(
      natives.slice(
        natives.toSorted(this.#dataNames, (a, b) => dataRank(a) - dataRank(b)),
        0,
        MAX_DATA_ATTRIBUTES,
      ),
    );
  }

  #semanticPieces() {
    const isSteady = (name, value) => value.length <= MAX_SEMANTIC_VALUE_LENGTH && !this.#isVolatile(name, value);
    const pieces = this.#pieces(SEMANTIC_ATTRIBUTES, isSteady);
    return this.#hasFixedValue() ? [...pieces, ...this.#pieces(["value"])] : pieces;
  }

  /** Whether `value` says which control this is, rather than what the user entered. */
  #hasFixedValue() {
    const tag = this.tag.text;
    if (tag === "input") return natives.test(/^(radio|checkbox|submit|button)$/i, this.#value("type") ?? "");
    return tag === "option" || tag === "button";
  }
}
