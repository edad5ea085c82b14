// A snapshot of the documents around elements named by selector, with their texts, shadow trees and selectors.

import { natives } from "../common/natives.js";
import { childrenOf, dictionary, elementById, frameElementOf, isShadowRoot } from "../common/dom.js";
import { activeListenerCounts } from "../common/listeners.js";
import { ROOT_KEY } from "../common/node_key.js";
import { PageSelectors } from "../selector/page_selectors.js";
import { findElement, firstControlIn, innerTextOf, textContentOf } from "../snapshot/element_facts.js";
import { WINDOW_WALK } from "../snapshot/property_graph.js";
import { propertySnapshot } from "./property_snapshot.js";
import { inFieldOrder, keysById, standaloneNodes } from "./standalone_nodes.js";

const FIELD_ORDER = natives.match(
  `
  key nodeType tagName id attrs style rect listeners onProps textContent innerText propertySnapshot parentKey childKeys
  shadowHostKey frameHostKey shadowChildKeys shadowDelegatesFocus qsControl selector`,
  /\S+/g,
);
const HANDLER_NAMES = natives.split(
  "onclick onmousedown onmouseup onpointerdown ontouchstart onkeydown ondblclick oncontextmenu",
  " ",
);

function addRelations(record, element, expand) {
  const { parentNode: above, shadowRoot } = element;
  if (natives.hasAttribute(element, "for"))
    expand(elementById(element.ownerDocument, natives.getAttribute(element, "for")));
  if (isShadowRoot(above)) record.shadowHostKey = expand(above.host);
  if (frameElementOf(above) && record.key !== ROOT_KEY) record.frameHostKey = expand(frameElementOf(above));
  if (shadowRoot) record.shadowChildKeys = natives.map(childrenOf(shadowRoot), expand);
  if (shadowRoot?.delegatesFocus) record.shadowDelegatesFocus = true;
  record.qsControl = expand(firstControlIn(element));
}

export default function ({ sels, PROPS }) {
  const selectors = new PageSelectors();
  function extend(record, element, expand) {
    record.listeners = activeListenerCounts(element);
    record.textContent = textContentOf(element);
    const innerText = innerTextOf(element);
    if (innerText !== record.textContent) record.innerText = innerText;
    addRelations(record, element, expand);
    record.selector = selectors.of(element);
  }
  const { nodes, expand } = standaloneNodes({ styleNames: PROPS, handlerNames: HANDLER_NAMES, extend });

  const [selToKey, pathToKey, collidingSelectors] = [dictionary(), dictionary(), dictionary()];
  for (const { selector, path } of sels) {
    if (selectors.collides(selector)) collidingSelectors[selector] = true;
    const key = expand(findElement({ selector, path }, selector in collidingSelectors));
    if (key && selector) selToKey[selector] = key;
    if (key && path) pathToKey[path] = key;
  }
  inFieldOrder(nodes, FIELD_ORDER);
  if (nodes[ROOT_KEY])
    nodes[ROOT_KEY].windowPropertySnapshot = propertySnapshot(window, WINDOW_WALK, { listTruthy: true });

  const viewport = { innerWidth: window.innerWidth, innerHeight: window.innerHeight };
  return { nodes, selToKey, pathToKey, collidingSelectors, byId: keysById(Object.values(nodes)), viewport };
}
