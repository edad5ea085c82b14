// What tells apart the rows of a list whose controls read alike ("Edit", "Delete", "Like").
//
// Two elements are alike when they have the same tag and read the same. The row of a control is its highest ancestor
// that holds no other element alike to it: the list item, the post or the grid row, however deep the control sits in
// it and whatever else the row holds ("Edit" beside "Delete", "Like · Comment · Share"). The row's text is what that
// ancestor reads outside the control: its text, and the alt text or label of its images and icons. A control that is
// alike to none has no row that tells it apart; its nearest ancestor that reads anything stands in.

import { natives } from "./natives.js";
import { attempt, cached, childNodesOf, isShadowRoot, parentNodeOf, rootNodeOf, tagOf, textOf } from "./dom.js";
import { collapse, cut } from "./strings.js";
import { imageWords } from "./text.js";

/** Rows are compared by at most this many units of their text. */
export const MAX_ROW_TEXT_LENGTH = 200;
/** Elements are alike by at most this many units of what they read. */
const MAX_NAME_LENGTH = 100;
const UNREAD_TAGS = ["script", "style", "noscript", "template"];
/** A reading of a row stops after this many nodes: a page of controls alone is no list. */
const MAX_WALKED_NODES = 2000;

/** The node above: the parent element, or the shadow root that holds a node at its top. */
function upOf(node) {
  const parent = parentNodeOf(node);
  return parent && (parent.nodeType === 1 || isShadowRoot(parent)) ? parent : null;
}

const FIELD_TAGS = ["input", "select", "textarea"];
const BUTTON_TYPES = ["button", "submit", "reset"];

/** What a form field is named by: its label, else what its attributes say. Its text is that of its options. */
function fieldNameOf(element, labelOf) {
  const type = natives.toLowerCase(natives.getAttribute(element, "type") ?? "");
  const value = tagOf(element) === "input" && natives.includes(BUTTON_TYPES, type) ? element.value : "";
  const attribute = (name) => natives.getAttribute(element, name);
  return labelOf(element) || attribute("placeholder") || attribute("name") || attribute("title") || value || "";
}

/**
 * What an element reads for the likeness of controls: the label that names it, else its text, else what its
 * attributes or its images say. `labelOf` answers the label of a form field, and is null for an element of another
 * kind.
 */
function nameOf(element, labelOf) {
  const label = natives.getAttribute(element, "aria-label");
  if (label) return cut(collapse(label), MAX_NAME_LENGTH);
  if (labelOf) return cut(collapse(fieldNameOf(element, labelOf)), MAX_NAME_LENGTH);
  const text = textOf(element);
  if (text) {
    const collapsed = collapse(text);
    if (collapsed !== "") return cut(collapsed, MAX_NAME_LENGTH);
  }
  const title = collapse(natives.getAttribute(element, "title"));
  if (title !== "") return cut(title, MAX_NAME_LENGTH);
  const images = [...natives.querySelectorAll(element, "img[alt], svg")];
  return cut(
    collapse(
      natives.join(
        natives.map(images, (image) => imageWords(image) ?? ""),
        " ",
      ),
    ),
    MAX_NAME_LENGTH,
  );
}

/** The elements of `tag` less those that hold another of them, as a wrapper holds what it wraps. */
function innermost(elements, tag) {
  if (elements.length < 2) return elements;
  const members = new Set(elements);
  const holdsMember = (element) =>
    natives.querySelector(element, tag) !== null &&
    natives.some([...natives.querySelectorAll(element, tag)], (inner) => members.has(inner));
  return natives.filter(elements, (element) => !holdsMember(element));
}

/** What holds words that its text content does not show as they are read: images, icons, and what is no text. */
const UNLIKE_TEXT = "img, area, input, svg, [role=img], script, style, noscript, template";
/** Enough of a long text to read `limit` units of it, unless it is mostly white space. */
const SPARE_TEXT_FACTOR = 8;

/**
 * What `ancestor` reads outside `element`, collapsed, up to about `limit` units: its text, and the words of the images
 * and icons that it shows in place of text. A part that holds neither the element nor such things is read whole, as
 * its text content.
 */
function readOutside(ancestor, element, limit) {
  const path = new Set();
  for (let node = upOf(element); node && node !== ancestor; node = upOf(node)) path.add(node);
  let text = "";
  let walked = 0;
  const add = (words) => {
    const collapsed = collapse(natives.slice(words, 0, SPARE_TEXT_FACTOR * limit));
    if (collapsed !== "") text = text === "" ? collapsed : `${text} ${collapsed}`;
  };
  const visit = (node) => {
    for (const child of childNodesOf(node)) {
      if (text.length > limit || ++walked > MAX_WALKED_NODES) return;
      if (child.nodeType === 3) add(child.data);
      if (child.nodeType !== 1 || child === element || natives.includes(UNREAD_TAGS, tagOf(child))) continue;
      const words = imageWords(child);
      if (words !== null) add(words);
      else if (path.has(child) || natives.querySelector(child, UNLIKE_TEXT)) visit(child);
      else add(textOf(child));
    }
  };
  visit(ancestor);
  return cut(text, MAX_ROW_TEXT_LENGTH);
}

/** How many times `word` is found in `text`. */
function occurrences(text, word) {
  let count = 0;
  for (let at = natives.indexOf(text, word); at !== -1; at = natives.indexOf(text, word, at + word.length)) count++;
  return count;
}

/**
 * The rows of the controls of a page as it is now: valid while the DOM is unchanged, so that one serves one script
 * call and reads each element and each group of alike elements once.
 */
export class Rows {
  #scope;
  #labelOf;
  /** Root or scope, then tag, to the group of each element of that tag in it. */
  #groups = new Map();
  /** A group to how many of its members each of their ancestors holds. */
  #holders = new Map();
  /** An element to its group. */
  #alike = new Map();
  /** A node to whether it holds what its text content does not show as it is read. */
  #unlike = new Map();
  /** A row text to its words. */
  #words = new Map();

  /**
   * Elements are alike only within `scope` when it is given, else within their own document or shadow root.
   * `labelOf(field)` answers the text of the label of a form field, or "".
   */
  constructor({ scope = null, labelOf = () => "" } = {}) {
    this.#scope = scope;
    this.#labelOf = labelOf;
  }

  /** Each element of the element's tag and root to the elements alike to it, itself among them. */
  #groupsOf(element) {
    const within = this.#scope ?? rootNodeOf(element);
    const tag = tagOf(element);
    const byTag = cached(this.#groups, within, () => new Map());
    return cached(byTag, tag, () => {
      const labelOf = natives.includes(FIELD_TAGS, tag) ? this.#labelOf : null;
      const byName = new Map();
      for (const member of attempt(() => [...natives.querySelectorAll(within, tag)], [])) {
        let name = "";
        try {
          name = nameOf(member, labelOf);
        } catch {
          // A page's own element may throw when read; it is alike to none.
        }
        const members = byName.get(name);
        if (members) natives.push(members, member);
        else if (name !== "") byName.set(name, [member]);
      }
      const groups = new Map();
      for (const members of natives.values(byName)) {
        const group = innermost(members, tag);
        for (const member of group) groups.set(member, group);
      }
      return groups;
    });
  }

  /** The elements alike to `element`, itself among them; none for an element that reads nothing. */
  alikeOf(element) {
    return cached(this.#alike, element, () => attempt(() => this.#groupsOf(element).get(element), null) ?? []);
  }

  /** Whether another element is alike to `element`. */
  hasAlike(element) {
    return this.alikeOf(element).length > 1;
  }

  /** How many members of the group each of their ancestors holds. */
  #holdersOf(group) {
    return cached(this.#holders, group, () => {
      const counts = new Map();
      for (const member of group) {
        for (let holder = upOf(member); holder; holder = upOf(holder)) {
          counts.set(holder, (counts.get(holder) ?? 0) + 1);
        }
      }
      return counts;
    });
  }

  /** The ancestors of `element` that hold no other element alike to it, nearest first. */
  #ownAncestors(element) {
    const group = this.alikeOf(element);
    const holders = group.length > 1 ? this.#holdersOf(group) : null;
    const ancestors = [];
    for (let node = upOf(element); node && !(holders?.get(node) > 1); node = upOf(node)) {
      natives.push(ancestors, node);
    }
    return ancestors;
  }

  /**
   * The nearest ancestor of `element` that holds another element alike to it, as a list holds its rows; null for an
   * element alike to none.
   */
  listOf(element) {
    const group = this.alikeOf(element);
    if (group.length < 2) return null;
    const holders = this.#holdersOf(group);
    let node = upOf(element);
    while (node && !(holders.get(node) > 1)) node = upOf(node);
    return node;
  }

  /** The text of the element's row outside the element; "" when no ancestor of its own reads anything. */
  textOf(element) {
    if (!this.hasAlike(element)) {
      for (const node of this.#ownAncestors(element)) {
        const read = readOutside(node, element, MAX_ROW_TEXT_LENGTH);
        if (read !== "") return read;
      }
      return "";
    }
    let row = null;
    for (const node of this.#ownAncestors(element)) row = node;
    return row ? readOutside(row, element, MAX_ROW_TEXT_LENGTH) : "";
  }

  #holdsUnlike(node) {
    return cached(this.#unlike, node, () => {
      const holder = upOf(node);
      if (holder && this.#unlike.get(holder) === false) return false;
      return Boolean(natives.querySelector(node, UNLIKE_TEXT));
    });
  }

  /**
   * Whether `node` may read `rowText` outside an element that it holds: one that shows only its text content reads each
   * word of it there. Quicker than the reading, so most rows of a long list are passed over by it.
   */
  #mayRead(node, rowText) {
    const holder = upOf(node);
    if (holder) this.#holdsUnlike(holder);
    if (this.#holdsUnlike(node)) return true;
    const text = textOf(node);
    const words = cached(this.#words, rowText, () => natives.split(rowText, " "));
    return natives.every(words, (word) => natives.includes(text, word));
  }

  /**
   * Whether the element stands in a row that reads `rowText`: one of its ancestors that hold no other element alike to
   * it reads so. Once a list has lost rows, the row perceived may be below the highest such ancestor now.
   */
  reads(element, rowText) {
    if (!rowText) return false;
    const ancestors = this.#ownAncestors(element);
    if (ancestors.length === 0 || !this.#mayRead(natives.at(ancestors, -1), rowText)) return false;
    const isCut = rowText.length >= MAX_ROW_TEXT_LENGTH;
    for (const node of ancestors) {
      const read = readOutside(node, element, rowText.length);
      if (read === rowText) return true;
      // An ancestor reads all that those it holds read, and more.
      if (read.length > rowText.length && !isCut) return false;
    }
    return false;
  }

  /**
   * Whether an element alike to `element`, other than itself, stands in a row that reads `rowText`. A list that shows
   * only text holds no such row when a word of `rowText` is found in it only within the element's own row, and then
   * its rows are not read one by one.
   */
  othersRead(element, rowText) {
    const group = this.alikeOf(element);
    if (group.length < 2 || !rowText) return false;
    const list = this.listOf(element);
    const ancestors = this.#ownAncestors(element);
    const row = natives.at(ancestors, -1);
    const isAllInList = list && this.#holdersOf(group).get(list) === group.length;
    if (isAllInList && row && !this.#holdsUnlike(list)) {
      const [listText, rowOwnText] = [textOf(list), textOf(row)];
      const words = cached(this.#words, rowText, () => natives.split(rowText, " "));
      if (natives.some(words, (word) => occurrences(listText, word) === occurrences(rowOwnText, word))) return false;
    }
    return natives.some(group, (other) => other !== element && this.reads(other, rowText));
  }
}
