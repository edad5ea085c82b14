// A snapshot of the documents around a list of candidates, with their listeners and an index of ids.

import { tokensOf } from "../common/attributes.js";
import { elementById, isShadowRoot } from "../common/dom.js";
import { listenerCounts, pageListeners } from "../common/listeners.js";
import { HANDLER_NAMES, ID_REFERENCE_ATTRIBUTES, findElement } from "../snapshot/element_facts.js";
import { inFieldOrder, keysById, standaloneNodes } from "./standalone_nodes.js";

const FIELD_ORDER = `
  key nodeType tagName id ns di attrs style rect listeners propertySnapshot onProps isContentEditable parentKey
  childKeys rootShadowHostKey`.match(/\S+/g);

export default function ({ cands, PROPS }) {
  const documents = [document];
  function extend(record, element, expand) {
    if (!documents.includes(element.ownerDocument)) documents.push(element.ownerDocument);
    record.ns = element.namespaceURI;
    record.di = documents.indexOf(element.ownerDocument);
    record.listeners = listenerCounts(element);
    record.isContentEditable = element.isContentEditable === true;
    const root = element.getRootNode();
    record.rootShadowHostKey = isShadowRoot(root) ? expand(root.host) : null;
    for (const id of ID_REFERENCE_ATTRIBUTES.flatMap((name) => tokensOf(element, name))) {
      expand(elementById(document, id));
    }
  }
  const { nodes, expand } = standaloneNodes({ styleNames: PROPS, handlerNames: HANDLER_NAMES, extend });

  const candidates = cands.flatMap(({ selector = null, path, hitX, hitY = null }) => {
    const key = expand(findElement({ selector, path }, false));
    return key ? { key, selector, hitPoint: hitX == null ? null : { x: hitX, y: hitY } } : [];
  });
  inFieldOrder(nodes, FIELD_ORDER);
  const outsideShadowTrees = Object.values(nodes).filter(({ key }) => !key.includes("S>"));
  const byIdByDoc = documents.map((_, index) => keysById(outsideShadowTrees.filter(({ di }) => di === index)));
  return { nodes, byId: { ...byIdByDoc[0] }, byIdByDoc, candidates, ...pageListeners() };
}
