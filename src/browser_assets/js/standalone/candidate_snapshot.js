// A snapshot of the documents around a list of candidates, with their listeners and an index of ids.

import { natives } from "../common/natives.js";
import { tokensOf } from "../common/attributes.js";
import { elementById, isShadowRoot, rootNodeOf } from "../common/dom.js";
import { listenerCounts, pageListeners } from "../common/listeners.js";
import { HANDLER_NAMES, ID_REFERENCE_ATTRIBUTES, findElement } from "../snapshot/element_facts.js";
import { inFieldOrder, keysById, standaloneNodes } from "./standalone_nodes.js";

const FIELD_ORDER = natives.match(
  `
  key nodeType tagName id ns di attrs style rect listeners propertySnapshot onProps isContentEditable parentKey
  childKeys rootShadowHostKey`,
  /\S+/g,
);

export default function ({ cands, PROPS }) {
  const documents = [document];
  function extend(record, element, expand) {
    if (!natives.includes(documents, element.ownerDocument)) natives.push(documents, element.ownerDocument);
    record.ns = element.namespaceURI;
    record.di = natives.indexOf(documents, element.ownerDocument);
    record.listeners = listenerCounts(element);
    record.isContentEditable = element.isContentEditable === true;
    const root = rootNodeOf(element);
    record.rootShadowHostKey = isShadowRoot(root) ? expand(root.host) : null;
    for (const id of natives.flatMap(ID_REFERENCE_ATTRIBUTES, (name) => tokensOf(element, name))) {
      expand(elementById(document, id));
    }
  }
  const { nodes, expand } = standaloneNodes({ styleNames: PROPS, handlerNames: HANDLER_NAMES, extend });

  const candidates = natives.flatMap(cands, ({ selector = null, path, hitX, hitY = null }) => {
    const key = expand(findElement({ selector, path }, false));
    return key ? { key, selector, hitPoint: hitX == null ? null : { x: hitX, y: hitY } } : [];
  });
  inFieldOrder(nodes, FIELD_ORDER);
  const outsideShadowTrees = natives.filter(Object.values(nodes), ({ key }) => !natives.includes(key, "S>"));
  const byIdByDoc = natives.map(documents, (_, index) =>
    keysById(natives.filter(outsideShadowTrees, ({ di }) => di === index)),
  );
  return { nodes, byId: { ...byIdByDoc[0] }, byIdByDoc, candidates, ...pageListeners() };
}
