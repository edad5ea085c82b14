// The node records of the two stand-alone snapshots, which describe the whole tree around a list of elements.

import { natives } from "../common/natives.js";
import { attributeRecord } from "../common/attributes.js";
import { boxOf, childrenOf, dictionary, idOf, parentOf, tagNameOf } from "../common/dom.js";
import { NodeKeys } from "../common/node_key.js";
import { hasHandler, rectRecord, styleRecord } from "../snapshot/element_facts.js";
import { ELEMENT_WALK } from "../snapshot/property_graph.js";
import { propertySnapshot } from "./property_snapshot.js";

/**
 * Answers `nodes`, key to record, and `expand(element)`, which adds the element with all its relatives and answers its
 * key. `extend(record, element, expand)` adds the fields and relations that are one snapshot's own.
 */
export function standaloneNodes({ styleNames, handlerNames, extend }) {
  const nodes = dictionary();
  const keys = new NodeKeys();

  function expand(element) {
    if (!element) return null;
    const key = keys.unbounded(element);
    if (key in nodes) return key;

    const properties = propertySnapshot(element, ELEMENT_WALK);
    const record = (nodes[key] = {
      key,
      nodeType: 1,
      tagName: tagNameOf(element),
      id: idOf(element),
      attrs: attributeRecord(element),
      style: styleRecord(element, styleNames ?? []),
      rect: rectRecord(boxOf(element)),
      onProps: Object.fromEntries(natives.map(handlerNames, (name) => [name, hasHandler(element, name)])),
      ...(properties && { propertySnapshot: properties }),
    });
    record.parentKey = expand(parentOf(element));
    record.childKeys = natives.map(childrenOf(element), expand);
    extend(record, element, expand);
    return key;
  }
  return { nodes, expand };
}

/** Id to the key of the first record that has it. */
export function keysById(records) {
  const keys = dictionary();
  for (const { id, key } of records) {
    if (id) keys[id] ??= key;
  }
  return keys;
}

/** Puts the fields of every record in `order`: relations and a snapshot's own fields are added as they are found. */
export function inFieldOrder(nodes, order) {
  for (const key in nodes) {
    const record = nodes[key];
    const ordered = {};
    for (const name of order) if (name in record) ordered[name] = record[name];
    nodes[key] = ordered;
  }
}
