// Turns what a position found into element records for the host and live candidates for the snapshot collector.

import { natives } from "../common/natives.js";
import { attributeRecord, holdsPassword } from "../common/attributes.js";
import {
  attempt,
  boxOf,
  boxHolds,
  composedMap,
  frameScrolledBy,
  frameContentMapOf,
  hasExtent,
  idOf,
  inScannedViewport,
  renderedTextOf,
  roundedBox,
  shiftedMap,
  tagOf,
  viewportMapOf,
} from "../common/dom.js";
import { scrollersAround } from "../common/container.js";
import { ElementPaths, pathAsSelector, selectorThroughHosts } from "../common/element_path.js";
import { Rows } from "../common/row_text.js";
import { cut } from "../common/strings.js";
import { innerTextFrom, textContentOf } from "../snapshot/element_facts.js";
import { MAX_TEXT_LENGTH, elementText, shortText } from "./element_text.js";
import { markupOf } from "./markup.js";
import { SemanticHints } from "./semantic_hints.js";

const FRAME_TAGS = ["iframe", "frame"];
const FIELD_TAGS = ["input", "textarea"];
/** Whether keys are typed into the element, and the page treats what it holds as a password. */
const holdsTypedPassword = (element) =>
  (natives.includes(FIELD_TAGS, tagOf(element)) || element.isContentEditable === true) && holdsPassword(element);

const REPORTED_ATTRIBUTES = natives.match(
  `
  id href type role aria-label aria-disabled class name placeholder value title alt for autocomplete data-testid
  data-test-id aria-valuetext aria-valuenow aria-description aria-roledescription`,
  /\S+/g,
);

function reportedAttributes(attributes) {
  const abridged = (value) => (value.length > MAX_TEXT_LENGTH ? `${cut(value, MAX_TEXT_LENGTH)}…` : value);
  const names = natives.filter(REPORTED_ATTRIBUTES, (name) => attributes[name]);
  return (
    names.length > 0 && { attrs: Object.fromEntries(natives.map(names, (name) => [name, abridged(attributes[name])])) }
  );
}

/** The paths under which a Discovery's candidates are recorded, in the page as it is now. */
export function pathsOf(hits) {
  const paths = new ElementPaths();
  return natives.map(hits, ({ element, scanPath }) => (element.isConnected ? paths.of(element) : scanPath));
}

/** Valid while the DOM is unchanged. */
export class ElementRecords {
  #settings;
  #scroll;
  #selectors;
  #boxes;
  #hints = new SemanticHints();
  #rows = new Rows({ labelOf: (field) => this.#hints.labelOf(field), shownSideways: true });

  /**
   * `settings` is {includeCoordinates, includeOuterHTML}; `scroll` is the window's, at which the page was read;
   * `boxes`, when given, holds boxes already read of elements of the scanned document.
   */
  constructor(settings, scroll, selectors, boxes = null) {
    this.#settings = settings;
    this.#scroll = scroll;
    this.#selectors = selectors;
    this.#boxes = boxes;
  }

  /**
   * Answers {record, candidate} for one of a Discovery's candidates, under `path`, as `asReadNow` gives it. What was
   * found in a scrolled container is described where it was found: either the container is unchanged since, or it has
   * been scrolled back there.
   */
  describe({ element, point, recipe, isAdrift }, path) {
    const { includeCoordinates, includeOuterHTML } = this.#settings;
    // The rendered text of a wrapper is that of the whole page: it is read once.
    const rendered = renderedTextOf(element);
    const selector = this.#selectors.of(element) || fallbackSelector(element, path);
    const attrs = attributeRecord(element);
    const ownBox = includeCoordinates ? (this.#boxes?.get(element) ?? boxOf(element)) : null;
    // Like the point, the box is one of the scanned document's viewport, into whatever frame the element lies in.
    // None for an element of a frame that cannot be placed: its record then tells no place.
    const placed = ownBox && inScannedViewport(ownBox, element.ownerDocument);
    const box = placed && boxWhereFound(placed, recipe);
    // An element adrift has moved since the point found it.
    const isHitWithin = box && hasExtent(box) && (!isAdrift || boxHolds(box, point));

    const record = {
      path,
      tag: tagOf(element),
      text: attempt(() => elementText(element, rendered)) || shortText(recipe?.text),
      ...reportedAttributes(attrs),
      selector,
      semantic_hints: attempt(() => this.#hints.of(element), {}),
      ...(box && roundedBox(box)),
      ...(includeOuterHTML && { outerHTML: markupOf(element) }),
      ...this.#whereFound(recipe),
      hitX: point.x,
      hitY: point.y,
      ...(isHitWithin && { hitOffsetX: point.x - box.x, hitOffsetY: point.y - box.y }),
      // Kept by the runtime to itself, which then tells of what is typed into the field by its length alone.
      ...(attempt(() => holdsTypedPassword(element), false) && { holdsPassword: true }),
    };
    if (natives.includes(FRAME_TAGS, record.tag)) {
      const scrollers = attempt(() => this.#frameScrollers(element, recipe), null);
      if (scrollers) record.frameScrollers = scrollers;
      const content = attempt(() => frameContentOf(element), null);
      if (content) record.frameContent = content;
    }
    const texts = { textContent: textContentOf(element), innerText: innerTextFrom(rendered) };
    const candidate = {
      element,
      selector,
      path,
      baseEvidence: { attrs, rect: ownBox, ...texts, selector },
      discoveryRect: recipe?.rect,
      discoveryAncestors: recipe?.ancestors,
    };
    return { record, candidate };
  }

  /**
   * Gives each of the records {record, element, rowAsFound} described together that reads like another element, of its
   * document or among them, the text of its row and, where that does not tell it apart, its order among the rows that
   * read so, by which the runtime tells it apart and which it keeps to itself. A node that the page has dropped has no
   * row now: its record keeps `rowAsFound`, the text that its row read where it was found, when it read like others
   * there.
   */
  addRows(described) {
    const likeness = ({ record }) => `${record.tag} ${record.text}`;
    const seen = new Map();
    for (const entry of described)
      if (entry.record.text) seen.set(likeness(entry), (seen.get(likeness(entry)) ?? 0) + 1);
    for (const entry of described) {
      const { record, element, rowAsFound } = entry;
      if (!element.isConnected && rowAsFound) {
        record.rowText = rowAsFound;
        continue;
      }
      const isAlike = seen.get(likeness(entry)) > 1 || attempt(() => this.#rows.hasAlike(element), false);
      if (!isAlike) continue;
      const rowText = attempt(() => this.#rows.textOf(element), "");
      if (rowText) record.rowText = rowText;
      // Where rows read alike, or read nothing, the control's order among those that read so tells it apart.
      const rowOrder = attempt(() => this.#rows.orderOf(element), null);
      if (rowOrder !== null && rowOrder >= 0) record.rowOrder = rowOrder;
    }
  }

  /**
   * The containers that show a frame's owner through their own viewports, nearest first, each with its client area
   * and its offsets as the record places the owner: the container that the scan scrolled to find it at the offsets
   * then, with what lies within it moved as it was, and every other at its offsets now. The host places each element
   * that the frame's own scan finds at offsets of them that show the element, and keeps this to itself.
   */
  #frameScrollers(frame, recipe) {
    const scanned = recipe?.container.isConnected ? recipe.container : null;
    const around = scrollersAround(frame);
    // A frame's document scrolled around the owner is recorded with the frame, not as a container of the page: what
    // lies within it stood where its offsets of then put it.
    if (scanned && !frameScrolledBy(scanned) && !natives.includes(around, scanned)) natives.push(around, scanned);
    // Until the scanned container is met, a container lies within it, and stood where its offsets of then put it.
    let shift = scanned
      ? { x: recipe.scrollLeft - scanned.scrollLeft, y: recipe.scrollTop - scanned.scrollTop }
      : { x: 0, y: 0 };
    const scrollers = [];
    for (const scroller of around) {
      // Only containers that a selector names can be put back, the nearer ones at least.
      const selector = this.#containerSelector(scroller);
      if (!selector) break;
      const isScanned = scroller === scanned;
      // The scanned container itself stands where it stands: only what lies within it moved.
      if (isScanned) shift = { x: 0, y: 0 };
      const box = inScannedViewport(boxOf(scroller), scroller.ownerDocument);
      if (!box) break;
      natives.push(scrollers, {
        selector,
        scrollTop: isScanned ? recipe.scrollTop : scroller.scrollTop,
        scrollLeft: isScanned ? recipe.scrollLeft : scroller.scrollLeft,
        x: box.x + scroller.clientLeft - shift.x,
        y: box.y + scroller.clientTop - shift.y,
        width: scroller.clientWidth,
        height: scroller.clientHeight,
        maxScrollTop: Math.max(0, scroller.scrollHeight - scroller.clientHeight),
        maxScrollLeft: Math.max(0, scroller.scrollWidth - scroller.clientWidth),
      });
    }
    return scrollers.length > 0 ? scrollers : null;
  }

  /**
   * A container found where it stood before it was scrolled is named only when the scan leaves it elsewhere, since the
   * page shows the element elsewhere then. Wherever else it was found, it is named with that offset, even while it is
   * scrolled there again to describe the element. A same-origin frame's document that was scrolled to find it is
   * recorded as a frame of another origin is that its own scan scrolled: under `discoveryFrames`, by the frame's path,
   * with its scroll then.
   */
  #whereFound(recipe) {
    const scroll = { discoveryScrollX: this.#scroll.x, discoveryScrollY: this.#scroll.y };
    const rest = recipe?.rest;
    const isAtRest =
      rest &&
      recipe.around.length === 0 &&
      recipe.scrollTop === rest.scrollTop &&
      recipe.scrollLeft === rest.scrollLeft &&
      recipe.container.scrollTop === rest.scrollTop &&
      recipe.container.scrollLeft === rest.scrollLeft;
    if (!recipe?.container.isConnected || isAtRest) return scroll;
    const frame = frameScrolledBy(recipe.container);
    if (frame) {
      const framePath = new ElementPaths().of(frame);
      return {
        ...scroll,
        ...this.#containersAround(recipe.around),
        discoveryFrames: [{ framePath, discoveryScrollX: recipe.scrollLeft, discoveryScrollY: recipe.scrollTop }],
      };
    }
    const selector = this.#containerSelector(recipe.container);
    if (!selector) return scroll;
    return {
      ...scroll,
      discoveryContainerSelector: selector,
      discoveryContainerScrollTop: recipe.scrollTop,
      discoveryContainerScrollLeft: recipe.scrollLeft,
    };
  }

  /**
   * The containers around a frame that were moved to show it, nearest first, as a record names them: the nearest as its
   * container, those around it under `discoveryOuterContainers`, outermost first, each with its offsets then.
   */
  #containersAround(around) {
    const named = natives.map(around, ({ container, scrollTop, scrollLeft }) => ({
      discoveryContainerSelector: this.#containerSelector(container),
      discoveryContainerScrollTop: scrollTop,
      discoveryContainerScrollLeft: scrollLeft,
    }));
    if (named.length === 0 || !natives.every(named, (entry) => entry.discoveryContainerSelector)) return {};
    const outer = natives.reverse(natives.slice(named, 1));
    return { ...named[0], ...(outer.length > 0 && { discoveryOuterContainers: outer }) };
  }

  /**
   * A container is named in its document through the shadow hosts it lies in: a component used twice holds a container
   * of the same selector in each of its roots.
   */
  #containerSelector(container) {
    return selectorThroughHosts(container, (element) => this.#selectors.of(element));
  }
}

/**
 * How a frame element shows its document in the scanned document's viewport, as the browser lays out all that holds
 * it: the map of the frame's viewport there, its origin taken from the corner of the frame's box. The host places the
 * elements of a frame that it scans itself by it, and keeps it to itself.
 */
function frameContentOf(frame) {
  const toScanned = viewportMapOf(frame.ownerDocument);
  const own = frameContentMapOf(frame);
  if (!toScanned || !own) return null;
  const box = inScannedViewport(boxOf(frame), frame.ownerDocument);
  return shiftedMap(composedMap(toScanned, own), -box.x, -box.y);
}

/**
 * The hit as its record reads it. What was found in a container that has changed since is described as the page
 * stands, once the container is put back where it was found, and a list that corrects its own scroll there, as one
 * that measures its rows does when a row above the view turns out taller than estimated, stands elsewhere then: the
 * record names the offsets at which the containers stand as its box is read, since those that found the element would
 * join it to another moment. An element with no box now is described with the one it had where it was found, and so
 * with the offsets of then.
 */
export function asReadNow(hit) {
  const { element, recipe } = hit;
  if (!recipe?.isStale || !recipe.container.isConnected || !attempt(() => hasExtent(boxOf(element)), false)) return hit;
  const standing = (entry) =>
    entry.container.isConnected
      ? { ...entry, scrollTop: entry.container.scrollTop, scrollLeft: entry.container.scrollLeft }
      : entry;
  return { ...hit, recipe: { ...standing(recipe), around: natives.map(recipe.around, standing) } };
}

/** The box that an unchanged container showed; else the element's own, unless it has none. */
function boxWhereFound(ownBox, recipe) {
  if (recipe && !recipe.isStale) return recipe.viewportRect;
  return !hasExtent(ownBox) && recipe ? recipe.viewportRect : ownBox;
}

function fallbackSelector(element, path) {
  return natives.test(/^[a-z][\w-]*$/i, idOf(element)) ? `#${idOf(element)}` : pathAsSelector(path);
}
