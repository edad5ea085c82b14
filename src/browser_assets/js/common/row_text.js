// What tells apart the rows of a list whose controls read alike ("Edit", "Delete", "Like").
//
// Two elements are alike when they have the same tag and read the same. The row of a control is its highest ancestor
// that holds no other element alike to it: the list item, the post or the grid row, however deep the control sits in
// it and whatever else the row holds ("Edit" beside "Delete", "Like · Comment · Share"). The row's text is what that
// ancestor reads outside the control: its text, and the alt text or label of its images and icons. A control that is
// alike to none has no row that tells it apart; its nearest ancestor that reads anything stands in.
//
// Lists nest: a post holds its own "Like" in a bar and its comments each hold one too, so the row of the post's Like
// is only the bar, which reads the same in every post. Where a row reads as nothing or as the row of another alike
// control does, the control's place reaches up to the nearest ancestor that adds text of its own outside the rows of
// the alike controls that it holds (the post, with its text but without its comments), unless that ancestor holds
// another alike control whose row reads the same, which its text could not tell apart. A control that stands directly
// in a part that holds the rows of others, as a tree's parent node beside its sub-list, has that part as its place.
//
// The page is one composed tree: a control in a component's shadow root climbs to its host, so that a component is a
// row of the list that holds it, and a row reads what it shows, the content slotted into it included, and its form
// fields by their values where it shows nothing else. Where the places of alike controls read the same, or read nothing,
// a control is told apart by its order among those whose places read so.

import { natives } from "./natives.js";
import {
  attempt,
  boxOf,
  cached,
  childNodesOf,
  firstChildOf,
  hasExtent,
  holdsAny,
  isElement,
  isRendered,
  styleOf,
  tagOf,
  textOf,
} from "./dom.js";
import {
  ComposedTree,
  composedContains,
  composedUpOf as upOf,
  documentOf,
  heldCounts,
  inComposedOrder,
} from "./composed_tree.js";
import { collapse, collapsedCut, cut, occurrences } from "./strings.js";
import { fieldWords, imageWords, imageWordsIn } from "./text.js";

/** Rows are compared by at most this many units of their text. */
export const MAX_ROW_TEXT_LENGTH = 200;
/** Elements are alike by at most this many units of what they read. */
const MAX_NAME_LENGTH = 100;
const UNREAD_TAGS = ["script", "style", "noscript", "template"];
/**
 * In a group of this many elements at most, how many of them each ancestor holds is counted for all ancestors at once;
 * in a longer one, for this many nodes one by one first.
 */
const MAX_GROUP_COUNTED_AT_ONCE = 64;
const MAX_NODES_COUNTED_ALONE = 16;
/** A reading of a row stops after this many nodes: a page of controls alone is no list. */
const MAX_WALKED_NODES = 2000;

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
    const collapsed = collapsedCut(text, MAX_NAME_LENGTH);
    if (collapsed !== "") return collapsed;
  }
  const title = collapse(natives.getAttribute(element, "title"));
  if (title !== "") return cut(title, MAX_NAME_LENGTH);
  return cut(collapse(natives.join(imageWordsIn(element, "img[alt], svg"), " ")), MAX_NAME_LENGTH);
}

/**
 * The elements of `tag` less those that hold another element of `tag` that `counts`, as a wrapper holds what it wraps:
 * by default another of them.
 */
export function innermost(elements, tag, counts = null) {
  if (!counts && elements.length < 2) return elements;
  const members = counts ? null : new Set(elements);
  const isCounted = counts ?? ((inner) => members.has(inner));
  const holdsCounted = (element) =>
    natives.querySelector(element, tag) !== null &&
    natives.some([...natives.querySelectorAll(element, tag)], isCounted);
  return natives.filter(elements, (element) => !holdsCounted(element));
}

/** What holds words that its text content does not show as they are read: images, icons, fields, and what is no text. */
const UNLIKE_TEXT = "img, area, input, select, textarea, svg, [role=img], script, style, noscript, template";
/** Most parts of a row hold no element at all, and so nothing that the engine would have to look for. */
const holdsUnlikeText = (element) =>
  firstChildOf(element) !== null && natives.querySelector(element, UNLIKE_TEXT) !== null;
/** What shows words of its own in place of text. */
const IMAGE_KINDS = ["img", "area", "input", "select", "textarea", "svg", "[role=img]"];
const IMAGES = natives.join(IMAGE_KINDS, ", ");

/** What an image, an icon or a form field shows in place of text; null for an element of any other kind. */
const shownWordsOf = (element) => imageWords(element) ?? fieldWords(element);
const shownWordsIn = (node, selector) =>
  natives.map([...natives.querySelectorAll(node, selector)], (image) => shownWordsOf(image) ?? "");
/** Enough of a long text to read `limit` units of it, unless it is mostly white space. */
const SPARE_TEXT_FACTOR = 8;
/** How many units of a text are not white space. */
const solidLength = (text) => natives.replace(text, /\s+/g, "").length;

/**
 * What `ancestor` reads outside `element` in the composed `tree`, collapsed, up to about `limit` units: its text, and
 * the words of the images and icons that it shows in place of text. A part that holds neither the element nor such
 * things, and shows no other tree, is read whole, as its text content. With `others` {holders, members, between(node)},
 * the rows of the other alike elements are left out too, and a part that holds several of them reads as `between`
 * answers for it. Where that reads nothing, and `byValues` allows, what the fields in it hold is read: the row of an
 * alike control that shows nothing else is told apart by its fields' values, and one that does is not changed by what
 * is typed into them. The surroundings of a control like no other are read without values, which what an earlier
 * action typed or chose in them would change.
 */
function readOutside(tree, ancestor, element, limit, others = null, byValues = true, leftOut = null, span = null) {
  const reading = readPart(tree, ancestor, element, limit, others, false, leftOut, span);
  return byValues && reading.text === "" && reading.holdsFields
    ? readPart(tree, ancestor, element, limit, others, true, leftOut, span).text
    : reading.text;
}

const SIDEWAYS_OVERFLOW = /^(auto|scroll|hidden)$/;
/** A container scrolls sideways where what it holds is wider than it by more than rounding. */
const MIN_SIDEWAYS_RANGE_PX = 1;

/**
 * The span {left, right} of the viewport in which `element`, scrolling sideways, shows what it holds, or null where it
 * does not scroll so. The document's own scroller shows all that it holds at one offset or another, as the window does.
 */
function sidewaysSpanOf(element) {
  const { scrollingElement, documentElement, body } = element.ownerDocument;
  if (element === scrollingElement || element === documentElement || element === body) return null;
  if (element.scrollWidth - element.clientWidth <= MIN_SIDEWAYS_RANGE_PX) return null;
  if (!natives.test(SIDEWAYS_OVERFLOW, styleOf(element).overflowX)) return null;
  const left = boxOf(element).left + element.clientLeft;
  return { left, right: left + element.clientWidth };
}

/** Whether `element` lies wholly beside `span`, to its left or to its right; one without a box lies nowhere. */
function liesBeside(element, span) {
  const box = boxOf(element);
  return hasExtent(box) && (box.right <= span.left || box.left >= span.right);
}

/**
 * The reading of `readOutside`, with the values of fields or without them, and whether it met any field. A part that
 * holds one of `leftOut`, the nodes that hold an element left out of every reading, is not read where it does not hold
 * `element`, nor is a part that lies wholly beside `span`, where the container around `ancestor` that scrolls sideways
 * shows what it holds: a grid that renders its columns lazily renders some beyond its edges, more or fewer by the way
 * it got to its offset, and a row reads what it shows.
 */
function readPart(tree, ancestor, element, limit, others, withValues, leftOut, span) {
  const path = new Set();
  for (let node = element && upOf(element); node && node !== ancestor; node = upOf(node)) path.add(node);
  let text = "";
  let walked = 0;
  let holdsFields = false;
  const add = (words) => {
    const collapsed = collapse(natives.slice(words, 0, SPARE_TEXT_FACTOR * limit));
    if (collapsed !== "") text = text === "" ? collapsed : `${text} ${collapsed}`;
  };
  const wordsOf = (child) => {
    const words = imageWords(child);
    if (words !== null) return words;
    const value = fieldWords(child);
    if (value !== null) holdsFields = true;
    return value !== null && !withValues ? "" : value;
  };
  // A node that holds other alike elements and not this one: the row of one, or a part that holds several.
  const isOthers = (child) => others && !path.has(child) && (others.members.has(child) || others.holders.has(child));
  const visit = (node) => {
    for (const child of tree.shownChildren(node)) {
      if (text.length > limit || walked >= MAX_WALKED_NODES) return;
      if (isElement(child) && isOthers(child)) {
        if (others.holders.get(child) > 1) add(others.between(child));
        continue;
      }
      if (leftOut?.has(child) && !path.has(child)) continue;
      if (span && isElement(child) && !path.has(child) && attempt(() => liesBeside(child, span), false)) continue;
      // White space between the rows of others is no part to count.
      if (!others || child.nodeType !== 3 || natives.trim(child.data) !== "") walked++;
      if (child.nodeType === 3) add(child.data);
      if (!isElement(child) || child === element || natives.includes(UNREAD_TAGS, tagOf(child))) continue;
      const words = wordsOf(child);
      if (words !== null) add(words);
      else if (path.has(child) || tree.shows(child) || holdsUnlikeText(child)) visit(child);
      else add(textOf(child));
    }
  };
  visit(ancestor);
  return { text: cut(text, MAX_ROW_TEXT_LENGTH), holdsFields };
}

/** What `node` shows in the composed `tree`: its text and the words of its images, icons and fields, all of them. */
function composedReading(tree, node) {
  const pieces = [];
  const visit = (parent) => {
    for (const child of tree.shownChildren(parent)) {
      if (child.nodeType === 3) natives.push(pieces, child.data);
      if (!isElement(child) || natives.includes(UNREAD_TAGS, tagOf(child))) continue;
      const words = shownWordsOf(child);
      if (words !== null) natives.push(pieces, ` ${words} `);
      else visit(child);
    }
  };
  visit(node);
  return natives.join(pieces, "");
}

/** The place of `node` among `children`, or -1. */
function indexIn(children, node) {
  for (let index = 0; index < children.length; index++) if (children[index] === node) return index;
  return -1;
}

/**
 * Whether the page renders an element alike to others: one that it does not (in a closed popup, a collapsed panel, a
 * calendar that is not open) cannot be pressed, nor told from the one on show by its place among them. An element
 * shown as its contents alone has no box of its own and counts.
 */
const isShown = (member) => attempt(() => isRendered(member) || styleOf(member).display === "contents", true);

/**
 * The rows of the controls of a page as it is now: valid while the DOM is unchanged, so that one serves one script
 * call and reads each element and each group of alike elements once.
 */
export class Rows {
  #scope;
  #labelOf;
  /** The elements left out of every reading of a row, and the nodes that hold them. */
  #leftOut = new Set();
  /** Root or scope, then tag, to whether its elements of that tag have been grouped. */
  #groups = new Map();
  /** A group to how many of its members each of their ancestors holds, and to the counts made of single nodes. */
  #holders = new Map();
  #held = new Map();
  /**
   * An element to the elements of its tag and tree that read as it does, {members, tag, isNested, isTold}, which are
   * told into a group when one of them is first asked about: what the page renders is read only for such a group.
   */
  #named = new Map();
  /** An element to its group: each that reads anything once its tag and root have been grouped and its group told. */
  #alike = new Map();
  /** An element to what was thrown when it was read for its likeness. */
  #unread = new Map();
  /** An element alike to others to whether the page renders it: each is asked of the engine once. */
  #shown = new Map();
  /** An element to its ancestors below the nearest that holds another element alike to it, and that one. */
  #climbs = new Map();
  /** An element to the text of its row, and to its place. */
  #rowTexts = new Map();
  #places = new Map();
  /** A group to what the parts that hold its members read outside their rows. */
  #outside = new Map();
  /** A group, then a node, to how many of the members it holds have each row text. */
  #textsWithin = new Map();
  /** A group to how many of its members have each row text. */
  #rowTextCounts = new Map();
  /** A node to its text content and the words of its images, and to whether it holds any images. */
  #readables = new Map();
  #imaged = new Map();
  /** A row text to its words. */
  #words = new Map();
  /** A document to its composed tree. */
  #trees = new Map();
  /** A group to its members by the text of their places, each list in the order of the tree. */
  #byPlaceText = new Map();
  /** A group to the elements alike to its members that the page does not render, and to its members' orders by text. */
  #unshown = new Map();
  #byPlaceOrder = new Map();
  /** An element alike to a group's members that the page does not render to what its place would read. */
  #unshownTexts = new Map();
  /** A group to its members by how much their rows read outside them, and to those whose rows that cannot tell. */
  #byRowLength = new Map();
  /**
   * A row that holds text alone to how many units of it are not white space and how many nodes it holds directly, and
   * any other row to null.
   */
  #plainRows = new Map();
  /**
   * With rows read as they show sideways, a node to the span in which the nearest container around it that scrolls
   * sideways shows it, or null; without, null.
   */
  #sidewaysSpans = null;

  /**
   * Elements are alike only within `scope` when it is given, else within their own document and its shadow trees.
   * `labelOf(field)` answers the text of the label of a form field, or "". The parts of a row that hold one of
   * `leftOut`, and not the element whose row it is, are left out of what the row reads: what an earlier action changed
   * in them tells nothing of which row it is. With `shownSideways`, a row reads only what it shows where a container
   * around it scrolls sideways (see readPart), as it does at the offsets that it is read at: what tells a row apart
   * where it is perceived and pressed. The scan's own comparisons of a row across offsets read it whole.
   */
  constructor({ scope = null, labelOf = () => "", leftOut = [], shownSideways = false } = {}) {
    this.#scope = scope;
    this.#labelOf = labelOf;
    if (shownSideways) this.#sidewaysSpans = new Map();
    for (const element of leftOut) {
      for (let node = element; node && !this.#leftOut.has(node); node = upOf(node)) this.#leftOut.add(node);
    }
  }

  /** What `ancestor` reads outside `element`, by `readOutside`, the parts that hold elements left out not read. */
  #readOutside(ancestor, element, limit, others = null, byValues = true) {
    const span = this.#sidewaysSpanAround(ancestor);
    return readOutside(this.treeOf(ancestor), ancestor, element, limit, others, byValues, this.#leftOut, span);
  }

  /** The span in which the nearest container around `node` that scrolls sideways shows it (see sidewaysSpanOf). */
  #sidewaysSpanAround(node) {
    const parent = this.#sidewaysSpans && upOf(node);
    if (!parent) return null;
    return cached(this.#sidewaysSpans, parent, () =>
      isElement(parent) ? (attempt(() => sidewaysSpanOf(parent), null) ?? this.#sidewaysSpanAround(parent)) : null,
    );
  }

  /** The composed tree of the node's document. */
  treeOf(node) {
    return cached(this.#trees, documentOf(node), (document) => new ComposedTree(document));
  }

  /** The elements of `tag` at or below `scope` in the composed tree. */
  elementsIn(scope, tag) {
    return this.treeOf(scope).queryAll(scope, tag);
  }

  /** The same, and those that the slots at or below `scope` show from outside it. */
  elementsShownIn(scope, tag) {
    return this.treeOf(scope).queryShown(scope, tag);
  }

  /** Tells each element of the element's tag and tree that reads anything the elements alike to it, itself among them. */
  #group(element) {
    const within = this.#scope ?? documentOf(element);
    const tag = tagOf(element);
    const byTag = cached(this.#groups, within, () => new Map());
    return cached(byTag, tag, () => {
      const labelOf = natives.includes(FIELD_TAGS, tag) ? this.#labelOf : null;
      const byName = new Map();
      for (const member of this.elementsIn(within, tag)) {
        let name = "";
        try {
          name = nameOf(member, labelOf);
        } catch (cause) {
          // A page's own element may throw when read: what is alike to it is not known.
          this.#unread.set(member, cause);
        }
        const members = byName.get(name);
        if (members) members[members.length] = member;
        else if (name !== "") byName.set(name, [member]);
      }
      // Where no element of the tag holds another, as in most lists, none is a wrapper to be left out.
      const isNested = natives.querySelector(within, `${tag} ${tag}`) !== null;
      for (const members of natives.values(byName)) {
        const named = { members, tag, isNested, isTold: false };
        for (const member of members) this.#named.set(member, named);
      }
      return true;
    });
  }

  /**
   * Makes the group of elements that read alike: those of them that hold no other, as a wrapper holds what it wraps,
   * and that the page renders; those that it does not are noted beside the group.
   */
  #tell(named) {
    named.isTold = true;
    const candidates = this.#candidates(named);
    const group = candidates.length < 2 ? candidates : natives.filter(candidates, (member) => this.#isShown(member));
    for (const member of group) this.#alike.set(member, group);
    if (group.length < candidates.length) {
      const shown = new Set(group);
      this.#unshown.set(
        group,
        natives.filter(candidates, (candidate) => !shown.has(candidate)),
      );
    }
  }

  /**
   * The elements alike to `element`, itself among them; none for an element that reads nothing. Throws where that
   * cannot be read: an element whose likeness is not known is never taken for one alike to none.
   */
  alikeOf(element) {
    const group = this.#alike.get(element);
    if (group) return group;
    this.#group(element);
    if (this.#unread.has(element)) throw this.#unread.get(element);
    const named = this.#named.get(element);
    if (named && !named.isTold) this.#tell(named);
    return cached(this.#alike, element, () => []);
  }

  /** Whether another element is alike to `element`. */
  hasAlike(element) {
    const group = this.#alike.get(element);
    if (group) return group.length > 1;
    const named = this.#untold(element);
    if (!named) return this.alikeOf(element).length > 1;
    return (
      this.#isMember(named, element) &&
      natives.some(named.candidates, (other) => this.#isOtherMember(named, element, other))
    );
  }

  /**
   * Until the group of the element has been told, what it is told from: {members, tag, isNested, isTold, candidates},
   * the candidates being the members that hold no other. The questions about one element of a long list, as an
   * action's check asks them, need not ask the engine whether each of its controls is rendered, only about those that
   * could answer otherwise. Null, so that the group answers, once it has been told, once another element of it is
   * asked about or nodes have been looked through one by one for it, or where the element reads nothing. Throws as
   * `alikeOf` does.
   */
  #untold(element) {
    if (this.#alike.has(element)) return null;
    this.#group(element);
    if (this.#unread.has(element)) throw this.#unread.get(element);
    const named = this.#named.get(element);
    if (!named || named.isTold) return null;
    named.askedFor ??= element;
    if (named.askedFor !== element || named.looks >= MAX_NODES_COUNTED_ALONE) return null;
    this.#candidates(named);
    return named;
  }

  /** The members of the group that hold no other, as a wrapper holds what it wraps. */
  #candidates(named) {
    if (!named.candidates) {
      named.candidates = named.isNested ? innermost(named.members, named.tag) : named.members;
      named.isCandidate = named.isNested ? new Set(named.candidates) : null;
      named.looks = 0;
    }
    return named.candidates;
  }

  #isShown(element) {
    return cached(this.#shown, element, isShown);
  }

  /** Whether the element, one that reads as the group does, will be a member of it once it is told. */
  #isMember(named, element) {
    if (named.isCandidate && !named.isCandidate.has(element)) return false;
    return named.candidates.length < 2 || this.#isShown(element);
  }

  #isOtherMember(named, element, other) {
    return other !== element && this.#named.get(other) === named && this.#isMember(named, other);
  }

  /** How many of the group's candidates `node` holds. */
  #candidatesIn(named, node) {
    named.looks++;
    const isCandidate = (other) =>
      this.#named.get(other) === named && (!named.isCandidate || named.isCandidate.has(other));
    return natives.filter(this.elementsIn(node, named.tag), isCandidate).length;
  }

  /**
   * Whether the candidates come in the order of the tree, so that those that a node holds are a run of them: where
   * the document has no shadow trees.
   */
  #inTreeOrder(named, node) {
    named.inTreeOrder ??= this.treeOf(node).roots.length === 0;
    return named.inTreeOrder;
  }

  /** Whether `node`, an ancestor of `element`, holds another member of its group. */
  #holdsOther(element, node) {
    const named = this.#untold(element);
    if (!named) return this.#heldBy(this.alikeOf(element), node) > 1;
    named.looks++;
    const isOther = (other) => this.#isOtherMember(named, element, other);
    if (!this.#inTreeOrder(named, node)) return natives.some(this.elementsIn(node, named.tag), isOther);
    // The run that the node holds reaches out from the element both ways.
    const { candidates } = named;
    const at = natives.indexOf(candidates, element);
    for (let index = at - 1; index >= 0 && composedContains(node, candidates[index]); index--) {
      if (isOther(candidates[index])) return true;
    }
    for (let index = at + 1; index < candidates.length && composedContains(node, candidates[index]); index++) {
      if (isOther(candidates[index])) return true;
    }
    return false;
  }

  /** Whether `node` holds every member of the element's group. */
  #holdsAll(element, node) {
    const named = this.#untold(element);
    // Where it holds every candidate, it holds every member; else only the group tells.
    if (named && this.#holdsEveryCandidate(named, node)) return true;
    const group = this.alikeOf(element);
    return this.#heldBy(group, node) === group.length;
  }

  #holdsEveryCandidate(named, node) {
    const { candidates } = named;
    if (!this.#inTreeOrder(named, node)) return this.#candidatesIn(named, node) === candidates.length;
    named.looks++;
    return composedContains(node, candidates[0]) && composedContains(node, natives.at(candidates, -1));
  }

  /** How many members of the group each of their ancestors holds. */
  #holdersOf(group) {
    return cached(this.#holders, group, heldCounts);
  }

  /**
   * How many members of the group `node` holds. In a long list, the first nodes asked about are looked through one by
   * one: they are mostly the ancestors of one element, and a few such looks cost less than counting for all ancestors.
   */
  #heldBy(group, node) {
    const counted = cached(this.#held, group, () => new Map());
    const isLong = group.length > MAX_GROUP_COUNTED_AT_ONCE;
    if (!isLong || this.#holders.has(group) || (counted.size >= MAX_NODES_COUNTED_ALONE && !counted.has(node))) {
      return this.#holdersOf(group).get(node) ?? 0;
    }
    return cached(
      counted,
      node,
      () =>
        natives.filter(this.elementsIn(node, tagOf(group[0])), (element) => this.#alike.get(element) === group).length,
    );
  }

  /** The node above `node`, or null where `node` is the scope: nothing above it is looked at. */
  #upWithin(node) {
    return node === this.#scope ? null : upOf(node);
  }

  /**
   * The ancestors of `element` that hold no other element alike to it, nearest first, and `holder`, the nearest one
   * that does (null for an element alike to none).
   */
  #climb(element) {
    return cached(this.#climbs, element, () => {
      const group = this.#alike.get(element);
      const isAlike = group ? group.length > 1 : this.hasAlike(element);
      const holdsOther = group ? (node) => this.#heldBy(group, node) > 1 : (node) => this.#holdsOther(element, node);
      const ancestors = [];
      let node = upOf(element);
      for (; node && !(isAlike && holdsOther(node)); node = upOf(node)) natives.push(ancestors, node);
      return { ancestors, holder: isAlike ? node : null };
    });
  }

  /** What reads in a part `node` outside the rows of the group's members, which does not depend on which it is. */
  #others(group) {
    return cached(this.#outside, group, () => {
      // `adding` maps a holder to the nearest node from it up that reads anything outside the rows, or to null.
      const others = { holders: this.#holdersOf(group), members: new Set(group), texts: new Map(), adding: new Map() };
      others.between = (node) =>
        cached(others.texts, node, () => this.#readOutside(node, null, MAX_ROW_TEXT_LENGTH, others));
      return others;
    });
  }

  /** What `ancestor`, above the row of `element`, reads outside the element and the rows of the others alike to it. */
  #readAbove(ancestor, element, limit) {
    return this.#readOutside(ancestor, element, limit, this.#others(this.alikeOf(element)));
  }

  /** The text of the element's row outside it, its highest ancestor that holds no other alike element: "" for none. */
  #rowTextOf(element) {
    return cached(this.#rowTexts, element, () => {
      const row = natives.at(this.#climb(element).ancestors, -1);
      return row ? this.#readOutside(row, element, MAX_ROW_TEXT_LENGTH) : "";
    });
  }

  /** How many of the group's members that `node` holds have each row text. */
  #rowTextsWithin(group, node) {
    return cached(
      cached(this.#textsWithin, group, () => new Map()),
      node,
      () => {
        const members = this.#others(group).members;
        const counts = new Map();
        for (const member of this.elementsIn(node, tagOf(group[0]))) {
          if (!members.has(member)) continue;
          const text = this.#rowTextOf(member);
          counts.set(text, (counts.get(text) ?? 0) + 1);
        }
        return counts;
      },
    );
  }

  /**
   * Where the element's row holds text alone, in an HTML document, and not so much of it that a reading would stop
   * short: how many units outside the element, white space left out, the row reads. That is what the text content of
   * the row holds beyond the element's own, as a reading joins the same texts with white space alone. Null for any
   * other row, and for one that holds an element left out.
   */
  #plainRowLength(element) {
    const { ancestors } = this.#climb(element);
    const row = natives.at(ancestors, -1);
    if (!row) return 0;
    const plain = cached(this.#plainRows, row, () => {
      const text = textOf(row) ?? "";
      const isPlain =
        documentOf(row).contentType === "text/html" &&
        text.length <= SPARE_TEXT_FACTOR * MAX_ROW_TEXT_LENGTH &&
        !this.treeOf(row).shows(row) &&
        !holdsUnlikeText(row) &&
        !this.#leftOut.has(row);
      return isPlain ? { length: solidLength(text), children: childNodesOf(row).length } : null;
    });
    if (plain === null) return null;
    // A reading looks through the children of the row and of the element's ancestors within it, and no other nodes.
    let walked = plain.children;
    for (let index = 0; index < ancestors.length - 1; index++) walked += childNodesOf(ancestors[index]).length;
    return walked < MAX_WALKED_NODES ? plain.length - solidLength(textOf(element) ?? "") : null;
  }

  /** The group's members by `#plainRowLength`: {byLength, unknown}, those whose rows it does not measure. */
  #rowLengths(group) {
    return cached(this.#byRowLength, group, () => {
      const byLength = new Map();
      const unknown = [];
      for (const member of group) {
        const length = this.#plainRowLength(member);
        natives.push(length === null ? unknown : cached(byLength, length, () => []), member);
      }
      return { byLength, unknown };
    });
  }

  /**
   * Whether the row of another element alike to `element` reads as its own does, `text`. A text shorter than a reading
   * that was cut short is compared only with the rows that read as much of it, so that a long list's rows are not all
   * read for the few of them that are asked about.
   */
  #isShared(element, text) {
    if (this.#isOnlyIn(element, text)) return false;
    if (text.length < MAX_ROW_TEXT_LENGTH - 1) {
      const { byLength, unknown } = this.#rowLengths(this.alikeOf(element));
      const readsSo = (other) => other !== element && this.#rowTextOf(other) === text;
      return natives.some(byLength.get(solidLength(text)) ?? [], readsSo) || natives.some(unknown, readsSo);
    }
    return this.#rowTextCountsOf(this.alikeOf(element)).get(text) > 1;
  }

  /** How many of the group's members have each row text. */
  #rowTextCountsOf(group) {
    return cached(this.#rowTextCounts, group, () => {
      const texts = new Map();
      for (const text of natives.map(group, (member) => this.#rowTextOf(member))) {
        texts.set(text, (texts.get(text) ?? 0) + 1);
      }
      return texts;
    });
  }

  /**
   * The text content of `node` and the words of the images, icons and fields in it: all that a reading of it can hold.
   * Where it shows other trees, what it shows is read.
   */
  #readable(node) {
    return cached(this.#readables, node, () => {
      const tree = this.treeOf(node);
      if (tree.shows(node)) return composedReading(tree, node);
      if (!this.#holdsImages(node)) return textOf(node) ?? "";
      return `${textOf(node) ?? ""} ${natives.join(shownWordsIn(node, IMAGES), " ")}`;
    });
  }

  /** Whether `node` holds images or icons; none does where the node above it holds none. */
  #holdsImages(node) {
    return cached(this.#imaged, node, () => {
      const holder = upOf(node);
      if (holder && this.#imaged.get(holder) === false) return false;
      return holdsAny(node, IMAGE_KINDS);
    });
  }

  /**
   * The place of an element alike to others: {node, text}, its row and what the row reads outside it, or, where that
   * row reads as nothing or as that of another alike element, the nearest ancestor above it that reads more outside
   * the rows of the alike elements that it holds, and that holds no other whose row reads the same.
   */
  #placeOf(element) {
    return cached(this.#places, element, () => {
      const { ancestors, holder } = this.#climb(element);
      const row = natives.at(ancestors, -1) ?? null;
      const text = this.#rowTextOf(element);
      // A control with no row of its own stands directly in a part that holds the rows of others.
      if (row && text !== "" && !this.#isShared(element, text)) return { node: row, text };
      const group = this.alikeOf(element);
      for (let node = holder; node; node = this.#upWithin(node)) {
        if (this.#others(group).between(node) === "") continue;
        if (this.#rowTextsWithin(group, node).get(text) > 1) break;
        return { node, text: this.#readAbove(node, element, MAX_ROW_TEXT_LENGTH) };
      }
      return { node: row, text };
    });
  }

  /**
   * The nearest ancestor above the element's place that holds another element alike to it, as a list holds its rows;
   * null for an element alike to none.
   */
  listOf(element) {
    const group = this.alikeOf(element);
    if (group.length < 2) return null;
    const { node } = this.#placeOf(element);
    const held = (node && this.#heldBy(group, node)) || 1;
    let list = upOf(node ?? element);
    while (list && !(this.#heldBy(group, list) > held)) list = upOf(list);
    return list;
  }

  /**
   * The parts of the other alike elements' rows that stand where `parts` stand in the row of `element`: for each part
   * in that row, the node of the same tag at the same path down from each other row, where one is there.
   */
  partsAlike(element, parts) {
    const row = natives.at(this.#climb(element).ancestors, -1);
    if (!row) return [];
    const tree = this.treeOf(row);
    const paths = [];
    for (const part of parts) {
      const path = [];
      let node = part;
      while (node && node !== row) {
        const up = upOf(node);
        const index = up ? indexIn(tree.shownChildren(up), node) : -1;
        if (index < 0) break;
        natives.push(path, index);
        node = up;
      }
      if (node === row) natives.push(paths, { path, tag: tagOf(part) });
    }
    const found = [];
    for (const other of this.alikeOf(element)) {
      const otherRow = other === element ? null : natives.at(this.#climb(other).ancestors, -1);
      if (!otherRow) continue;
      for (const { path, tag } of paths) {
        let node = otherRow;
        for (let step = path.length - 1; node && step >= 0; step--) node = tree.shownChildren(node)[path[step]] ?? null;
        if (node && node !== otherRow && isElement(node) && tagOf(node) === tag) natives.push(found, node);
      }
    }
    return found;
  }

  /** The text of the element's place outside the element; "" when no ancestor of its own reads anything. */
  textOf(element) {
    if (this.hasAlike(element)) return this.#placeOf(element).text;
    for (const node of this.#climb(element).ancestors) {
      const read = this.#readOutside(node, element, MAX_ROW_TEXT_LENGTH, null, false);
      if (read !== "") return read;
    }
    return "";
  }

  #wordsOf(rowText) {
    return cached(this.#words, rowText, () => natives.split(rowText, " "));
  }

  /**
   * Whether `node` may read `rowText` outside an element that it holds, with `more` read beside it: each word of it is
   * found in what it shows. Quicker than the reading, so most rows of a long list are passed over by it.
   */
  #mayRead(node, rowText, more = "") {
    const holder = upOf(node);
    if (holder) this.#holdsImages(holder);
    const text = this.#readable(node);
    return natives.every(
      this.#wordsOf(rowText),
      (word) => natives.includes(text, word) || natives.includes(more, word),
    );
  }

  /**
   * Whether the element stands in a place that reads `rowText`: one of its ancestors that hold no other element alike
   * to it reads so, or the ancestor above them that its place may reach up to does. Once a list has lost rows, the row
   * perceived may be below the highest such ancestor now.
   */
  reads(element, rowText) {
    if (!rowText) return false;
    const { ancestors, holder } = this.#climb(element);
    const row = natives.at(ancestors, -1) ?? null;
    // The surroundings of a control like no other are read without the values of their fields, as they were recorded.
    const byValues = holder !== null;
    if (row && this.#mayRead(row, rowText)) {
      const isCut = rowText.length >= MAX_ROW_TEXT_LENGTH;
      for (const node of ancestors) {
        const read = this.#readOutside(node, element, rowText.length, null, byValues);
        if (read === rowText) return true;
        // An ancestor reads all that those it holds read, and more.
        if (read.length > rowText.length && !isCut) break;
      }
    }
    return this.#readsAbove(element, row, holder, rowText);
  }

  /**
   * Whether the nearest ancestor above the element's row, or above the element where it has no row of its own, that
   * adds text outside the rows of others reads `rowText`.
   */
  #readsAbove(element, row, holder, rowText) {
    if (!holder) return false;
    const others = this.#others(this.alikeOf(element));
    const node = cached(others.adding, holder, () => {
      let above = holder;
      while (above && above !== this.#scope && others.between(above) === "") above = upOf(above);
      return above && others.between(above) !== "" ? above : null;
    });
    if (!node) return false;
    const between = others.between(node);
    if (row && between.length < MAX_ROW_TEXT_LENGTH && !this.#mayRead(row, rowText, between)) return false;
    return this.#readAbove(node, element, rowText.length) === rowText;
  }

  /**
   * Whether no element alike to `element` but itself can read `rowText`: in the nearest part that holds them all, a
   * word of it is found, in the text and the images' words, only within the element's own row. That part holds every
   * other row, so a row that reads the same would hold the word too.
   */
  #isOnlyIn(element, rowText) {
    const { ancestors, holder } = this.#climb(element);
    const row = natives.at(ancestors, -1);
    if (!holder || !row) return false;
    let list = holder;
    while (list && !this.#holdsAll(element, list)) list = this.#upWithin(list);
    if (!list) return false;
    const [listText, rowOwnText] = [this.#readable(list), this.#readable(row)];
    return natives.some(this.#wordsOf(rowText), (word) => {
      const inRow = occurrences(rowOwnText, word);
      return occurrences(listText, word, inRow + 1) === inRow;
    });
  }

  /** The members of the group whose places read `text`, in the order of the composed tree. */
  #readingAs(group, text) {
    const byText = cached(this.#byPlaceText, group, () => {
      const texts = new Map();
      for (const member of inComposedOrder(group)) {
        natives.push(
          cached(texts, this.textOf(member), () => []),
          member,
        );
      }
      return texts;
    });
    return byText.get(text) ?? [];
  }

  /**
   * The members of the group whose places read `text` and the elements alike to them that the page does not render
   * whose places would read so were they shown, in the order of the composed tree: what tells apart controls by their
   * order alone is their places in the tree, which a row that the page hides or shows again keeps, and so do the rows
   * after it. A hidden row that reads otherwise has no place among them, and takes none once it is shown.
   */
  #placedAs(group, text) {
    const same = this.#readingAs(group, text);
    const unshown = this.#unshown.get(group);
    if (!unshown) return same;
    const byText = cached(this.#byPlaceOrder, group, () => new Map());
    return cached(byText, text, () => {
      const placed = natives.filter(unshown, (element) => this.#unshownPlaceText(group, element) === text);
      return placed.length === 0 ? same : inComposedOrder([...same, ...placed]);
    });
  }

  /**
   * What the place of `element`, alike to the group's members but not rendered, would read were it shown, by the rule
   * of `#placeOf`: its row is its highest ancestor that holds none of them, and where that reads nothing or as the row
   * of a member does, its place reaches up as theirs does.
   */
  #unshownPlaceText(group, element) {
    return cached(this.#unshownTexts, element, () => {
      const ancestors = [];
      let holder = upOf(element);
      for (; holder && !(this.#heldBy(group, holder) > 0); holder = upOf(holder)) natives.push(ancestors, holder);
      const row = natives.at(ancestors, -1);
      const text = row ? this.#readOutside(row, element, MAX_ROW_TEXT_LENGTH) : "";
      if (row && text !== "" && !this.#rowTextCountsOf(group).has(text)) return text;
      const others = this.#others(group);
      for (let node = holder; node; node = this.#upWithin(node)) {
        if (others.between(node) === "") continue;
        if (this.#rowTextsWithin(group, node).has(text)) break;
        return this.#readOutside(node, element, MAX_ROW_TEXT_LENGTH, others);
      }
      return text;
    });
  }

  /**
   * Where the element's place reads nothing, or reads as that of another element alike to it: its order among the
   * alike elements whose places read so, from 0, with those alike that the page does not render counted in their
   * places where those would read so. Null where its place tells it apart, or it is alike to none.
   */
  orderOf(element) {
    if (!this.hasAlike(element)) return null;
    const rowText = this.#rowTextOf(element);
    if (rowText !== "" && !this.#isShared(element, rowText)) return null;
    const group = this.alikeOf(element);
    const text = this.textOf(element);
    const same = this.#readingAs(group, text);
    return text === "" || same.length > 1 ? natives.indexOf(this.#placedAs(group, text), element) : null;
  }

  /** Whether the element is the `order`th, from 0, of the elements alike to it whose places read `text`, so counted. */
  isAt(element, text, order) {
    return this.#placedAs(this.alikeOf(element), text)[order] === element;
  }

  /**
   * Whether an element alike to `element`, other than itself, stands in a place that reads `rowText`. A list holds no
   * such row when a word of `rowText` is found in it only within the element's own row, and then its rows are not read
   * one by one.
   */
  othersRead(element, rowText) {
    if (!this.hasAlike(element) || !rowText || this.#isOnlyIn(element, rowText)) return false;
    return natives.some(this.alikeOf(element), (other) => other !== element && this.reads(other, rowText));
  }
}
