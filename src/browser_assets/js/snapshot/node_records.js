// What the keyed snapshot says about one element, its relations apart.
//
// `evidence` is what the scan has just read from the element and need not be read again. It may be empty.

import { attributeRecord } from "../common/attributes.js";
import { XHTML_NAMESPACE, boxOf, hasExtent, idOf, mapBox, tagNameOf, viewportMapOf } from "../common/dom.js";
import { activeListenerCounts, hasListenerRecord, listenerCounts } from "../common/listeners.js";
import { HANDLER_NAMES, InnerTexts, hasHandler, rectRecord, styleRecords, textContentOf } from "./element_facts.js";
import { ELEMENT_WALK } from "./property_graph.js";

/**
 * Holds a place in a new record, which holds none of them yet, for each field that `readDeferred` may add after the
 * style and box, in order: until then each is undefined, which JSON omits. Each is given by its name, which the engine
 * stores quicker than a name read from a list.
 */
function holdDeferredFields(record) {
  record.listeners = undefined;
  record.filterListeners = undefined;
  record.onProps = undefined;
  record.textContent = undefined;
  record.innerText = undefined;
  record.propertyRoot = undefined;
  record.isContentEditable = undefined;
  return record;
}

/** The fields that `holdDeferredFields` holds, in their order. */
const DEFERRED_FIELDS = Object.freeze(Object.keys(holdDeferredFields({})));

/** The box of an element that is given no place. */
const UNPLACED = Object.freeze({ x: 0, y: 0, width: 0, height: 0 });
const unlessEmpty = (object) => (Object.keys(object).length > 0 ? object : undefined);

/** Every element of a snapshot is asked for each handler: a plain loop. */
function handlersOf(element) {
  let handlers;
  for (let index = 0; index < HANDLER_NAMES.length; index++) {
    if (hasHandler(element, HANDLER_NAMES[index])) (handlers ??= {})[HANDLER_NAMES[index]] = true;
  }
  return handlers;
}

export class NodeRecords {
  #snapshot;
  #styleNames;
  #boxes;
  /** {record, element, evidence, isNew} of the records whose reads wait for `readDeferred`, in order. */
  #deferred = [];

  constructor(snapshot, styleNames, boxes = null) {
    this.#snapshot = snapshot;
    this.#styleNames = styleNames;
    this.#boxes = boxes;
  }

  /** Fills the new `record` and adds it to the snapshot. What it reads from the page follows with `readDeferred`. */
  create(key, record, element, evidence) {
    this.#snapshot.addRecord(key, record);
    record.tagName = tagNameOf(element);
    this.#putId(record, element);
    record.ns = element.namespaceURI === XHTML_NAMESPACE ? "" : element.namespaceURI;
    this.#putDocumentIndex(record, element);
    record.attrs = evidence.attrs ?? attributeRecord(element);
    record.style = null;
    record.rect = null;
    this.#defer(record, element, evidence, true);
    record.childKeys = [];
  }

  /** Adds what a record from an earlier batch lacks. What it has stays as it was first seen. */
  complete(record, element, evidence) {
    this.#putId(record, element);
    this.#putDocumentIndex(record, element);
    this.#defer(record, element, evidence, false);
  }

  /**
   * Reads the styles, boxes, listeners, texts and properties of the records that `create` and `complete` have met since
   * the last call, in the order met. Read together, each kind in a pass of its own, they cost the browser much less
   * than one element after another.
   */
  readDeferred() {
    // Every record of a snapshot passes through each pass: plain loops, without an iterator or a callback a record.
    const deferred = this.#deferred;
    this.#deferred = [];
    const created = [];
    const createdElements = [];
    for (let index = 0; index < deferred.length; index++) {
      if (!deferred[index].isNew) continue;
      created[created.length] = deferred[index];
      createdElements[createdElements.length] = deferred[index].element;
    }
    const styles = styleRecords(createdElements, this.#styleNames);
    for (let index = 0; index < created.length; index++) created[index].record.style = styles[index];
    // In the scanned document's viewport, as the records of the scan are, also for an element of a frame in it.
    const maps = new Map();
    const mapOf = (ownerDocument) => {
      if (!maps.has(ownerDocument)) maps.set(ownerDocument, viewportMapOf(ownerDocument));
      return maps.get(ownerDocument);
    };
    const boxes = this.#boxes;
    for (let index = 0; index < created.length; index++) {
      const { record, element, evidence } = created[index];
      const own = evidence.rect ?? boxes?.get(element) ?? boxOf(element);
      const box = hasExtent(own) ? own : (evidence.discoveryRect ?? own);
      const map = element.ownerDocument === document ? null : mapOf(element.ownerDocument);
      // An element of a frame that cannot be placed is given no place, as one that is not rendered.
      const placed = element.ownerDocument === document ? box : map ? mapBox(map, box) : UNPLACED;
      record.rect = rectRecord(placed);
    }
    for (let index = 0; index < deferred.length; index++) {
      const { record, element, evidence, isNew } = deferred[index];
      this.#putListeners(record, element, isNew);
      this.#putHandlersAndTextContent(record, element, evidence, isNew);
    }
    // What the scan read of its candidates stands for them where a wrapper's text is theirs.
    const innerTexts = new InnerTexts();
    for (let index = 0; index < deferred.length; index++) {
      const { element, evidence } = deferred[index];
      if (evidence.innerText !== undefined) innerTexts.know(element, evidence.innerText);
    }
    for (let index = 0; index < deferred.length; index++) {
      const { record, element, evidence, isNew } = deferred[index];
      this.#putInnerText(record, element, evidence, isNew, innerTexts);
    }
    for (let index = 0; index < deferred.length; index++) {
      const { record, element, isNew } = deferred[index];
      this.#putProperties(record, element, isNew);
    }
    for (let index = 0; index < deferred.length; index++) {
      const { record, element, isNew } = deferred[index];
      this.#putEditable(record, element, isNew);
    }
  }

  /** Holds the record's place for each field that the reads may add, so that its fields keep their order. */
  #defer(record, element, evidence, isNew) {
    if (isNew) holdDeferredFields(record);
    else {
      for (let index = 0; index < DEFERRED_FIELDS.length; index++) {
        if (!(DEFERRED_FIELDS[index] in record)) record[DEFERRED_FIELDS[index]] = undefined;
      }
    }
    this.#deferred[this.#deferred.length] = { record, element, evidence, isNew };
  }

  /** The same for just those fields that can change without a mutation record. */
  completeUnobserved(record, element) {
    this.#putHandlersAndText(record, element, {});
    this.#putEditable(record, element, false);
  }

  #putId(record, element) {
    if (!record.id) this.#snapshot.put(record, "id", idOf(element) || undefined);
  }

  #putDocumentIndex(record, element) {
    if (!record.di) this.#snapshot.put(record, "di", this.#snapshot.documentIndex(element.ownerDocument) || undefined);
  }

  #putListeners(record, element, isNew) {
    const snapshot = this.#snapshot;
    if (hasListenerRecord(element)) {
      if (!record.listeners) snapshot.put(record, "listeners", unlessEmpty(listenerCounts(element)), isNew);
      if (!record.filterListeners) {
        snapshot.put(record, "filterListeners", unlessEmpty(activeListenerCounts(element)), isNew);
      }
    }
  }

  #putProperties(record, element, isNew) {
    const snapshot = this.#snapshot;
    if (record.propertyRoot === undefined && !snapshot.isDowngraded) {
      snapshot.put(record, "propertyRoot", snapshot.graph.walk(element, ELEMENT_WALK), isNew);
    }
  }

  #putHandlersAndText(record, element, evidence) {
    this.#putHandlersAndTextContent(record, element, evidence, false);
    this.#putInnerText(record, element, evidence, false);
  }

  #putHandlersAndTextContent(record, element, evidence, isNew) {
    const snapshot = this.#snapshot;
    if (!record.onProps) snapshot.put(record, "onProps", handlersOf(element), isNew);
    if (!record.textContent) {
      snapshot.put(record, "textContent", (evidence.textContent ?? textContentOf(element)) || undefined, isNew);
    }
  }

  #putInnerText(record, element, evidence, isNew, innerTexts = new InnerTexts()) {
    if (record.innerText === undefined) {
      const innerText = evidence.innerText ?? innerTexts.of(element);
      if (innerText !== (record.textContent ?? "")) this.#snapshot.put(record, "innerText", innerText, isNew);
    }
  }

  #putEditable(record, element, isNew) {
    if (element.isContentEditable === true) this.#snapshot.put(record, "isContentEditable", true, isNew);
  }
}
