// Repeated items: the row, list item, card or other record that a value belongs to. A container is {kind, path}.

import { natives } from "../../browser_assets/js/common/natives.js";
import { attempt, cached, childNodesOf, childrenOf, styleOf, tagOf } from "../../browser_assets/js/common/dom.js";
import { isFlexOrGrid } from "./appearance.js";
import { hasText, isText, roleOf } from "./nodes.js";

/** A word of a class name that tells a record, as "product-card" or "row_item" hold: tested on the whole class list. */
const RECORD_CLASS =
  /(?:^|[\s_-])(card|record|result|listing|ticket|flight|offer|plan|transaction|order|review|product|row|item)(?:$|[\s_-])/i;
const NESTING_KINDS = ["table-row", "list-item"];
const CONTROL_TAGS = new Set(["a", "button", "input", "select", "textarea"]);

// What makes siblings without telling markup a run of records.
const MIN_LOOKALIKES = 3;
const MIN_CHILD_ELEMENTS = 2;
const MIN_TEXT_CARRIERS = 3;
const MAX_COUNTED_ELEMENTS = 24;
const MIN_SHARED_TAG_RATIO = 0.75;
const MAX_DIFFERENCES = { elements: 3, textCarriers: 3, controls: 2 };

function semanticContainerKind(element) {
  const tag = tagOf(element);
  const role = roleOf(element);
  if (tag === "tr" || role === "row") return "table-row";
  if (tag === "li" || role === "listitem") return "list-item";
  if (role === "tabpanel") return "tab-panel";
  const classes = natives.getAttribute(element, "class");
  if (classes !== null && natives.test(RECORD_CLASS, classes)) return "record";
  return tag === "article" ? "article" : null;
}

const isDefinitionPart = (element) => natives.includes(["dt", "dd"], tagOf(element));

function areCompatible(a, b) {
  const shared = natives.filter([...a.childTags], (tag) => b.childTags.has(tag)).length;
  const either = a.childTags.size + b.childTags.size - shared;
  const isClose = ([count, limit]) => Math.abs(a[count] - b[count]) <= limit;
  return shared / either >= MIN_SHARED_TAG_RATIO && natives.every(Object.entries(MAX_DIFFERENCES), isClose);
}

/** Whether some value occurs at least `times` times in `values`. */
function hasRepeats(values, times) {
  const counts = new Map();
  for (let index = 0; index < values.length; index++) {
    const count = (counts.get(values[index]) ?? 0) + 1;
    if (count >= times) return true;
    counts.set(values[index], count);
  }
  return false;
}

/** Each profile joins the first cluster whose first member it is compatible with. */
function clustersOf(profiles) {
  const clusters = [];
  for (const profile of profiles) {
    const cluster = natives.find(clusters, ([representative]) => areCompatible(representative, profile));
    if (cluster) natives.push(cluster, profile);
    else natives.push(clusters, [profile]);
  }
  return clusters;
}

/** Valid while the DOM is unchanged. */
export class Containers {
  #paths;
  #kinds = new Map();
  #implicitOwners = new Map();
  #subtreeCounts = new Map();
  #childKinds = new Map();

  constructor(paths) {
    this.#paths = paths;
  }

  /**
   * Finds the records among the children of `parent`, whose `tagOf` is `tag`, that no markup announces. Call it before
   * they are entered.
   */
  prepareChildren(parent, tag, path) {
    if (tag === "dl") this.#ownDefinitions(parent, path);
    else if (parent.childElementCount >= MIN_LOOKALIKES) this.#ownLookalikes(parent, path);
  }

  /** The container of what lies in `element`. The outermost item wins, but for a row or list item among its like. */
  enter(element, path, inherited) {
    const candidate = this.#candidate(element, path);
    if (!candidate) return inherited;
    return !inherited || this.#startsNestedItem(element, candidate.kind) ? candidate : inherited;
  }

  #kindOf(element) {
    return cached(this.#kinds, element, semanticContainerKind);
  }

  #candidate(element, path) {
    const owner = this.#implicitOwners.get(element);
    if (owner) return owner;
    const kind = this.#kindOf(element);
    return !kind || (kind === "record" && this.#wrapsCollection(element)) ? null : { kind, path };
  }

  /** Such as a "product-list" around its "product-card"s. */
  #wrapsCollection(element) {
    const signatures = natives.map(
      natives.filter(childrenOf(element), (child) => this.#kindOf(child)),
      (child) => `${this.#kindOf(child)}:${tagOf(child)}:${natives.getAttribute(child, "class") ?? ""}`,
    );
    return new Set(signatures).size < signatures.length;
  }

  #startsNestedItem(element, kind) {
    if (!natives.includes(NESTING_KINDS, kind)) return false;
    const counts = cached(this.#childKinds, element.parentNode, (parent) => {
      const kinds = natives.map(
        childrenOf(parent),
        (child) => this.#implicitOwners.get(child)?.kind ?? this.#kindOf(child),
      );
      return new Map(
        natives.map(NESTING_KINDS, (name) => [name, natives.filter(kinds, (found) => found === name).length]),
      );
    });
    return counts.get(kind) >= 2;
  }

  #ownDefinitions(list, path) {
    let items = 0;
    for (const child of natives.filter(childrenOf(list), isDefinitionPart)) {
      if (tagOf(child) === "dt") items++;
      if (items > 0) this.#implicitOwners.set(child, { kind: "record", path: `${path}/#definition-item[${items}]` });
    }
  }

  #ownLookalikes(parent, path) {
    // Most parents have no three children of one tag at all, which is told before their kinds are asked.
    const children = childrenOf(parent);
    const tags = natives.map(children, tagOf);
    if (!hasRepeats(tags, MIN_LOOKALIKES)) return;
    const byTag = new Map();
    for (let index = 0; index < children.length; index++) {
      const child = children[index];
      const tag = tags[index];
      if (!this.#kindOf(child) && tag !== "dt" && tag !== "dd")
        natives.push(
          cached(byTag, tag, () => []),
          child,
        );
    }
    const groups = natives.filter([...natives.values(byTag)], (group) => group.length >= MIN_LOOKALIKES);
    if (groups.length === 0 || !attempt(() => isFlexOrGrid(styleOf(parent)))) return;

    const clusters = natives.flatMap(groups, (group) =>
      clustersOf(natives.flatMap(group, (child) => this.#profile(child) ?? [])),
    );
    for (const { element } of natives.flat(natives.filter(clusters, (cluster) => cluster.length >= MIN_LOOKALIKES))) {
      this.#implicitOwners.set(element, { kind: "record", path: `${path}/${this.#paths.segment(element)}` });
    }
  }

  /** Null for an element with too little in it to be a record. */
  #profile(element) {
    const children = childrenOf(element);
    if (children.length < MIN_CHILD_ELEMENTS) return null;
    const { elements, textCarriers, controls } = this.#count(element);
    if (textCarriers < MIN_TEXT_CARRIERS) return null;
    const childTags = new Set(natives.map(children, tagOf));
    return { element, childTags, elements: Math.min(elements, MAX_COUNTED_ELEMENTS), textCarriers, controls };
  }

  /** Of the three counts, only that of the text carriers includes `element` itself. */
  #count(element) {
    return cached(this.#subtreeCounts, element, () => {
      const carriesText = natives.some(childNodesOf(element), (node) => isText(node) && hasText(node.data));
      const total = { elements: 0, textCarriers: Number(carriesText), controls: 0 };
      for (const child of childrenOf(element)) {
        const below = this.#count(child);
        total.elements += below.elements + 1;
        total.textCarriers += below.textCarriers;
        total.controls += below.controls + Number(CONTROL_TAGS.has(tagOf(child)));
      }
      return total;
    });
  }
}
