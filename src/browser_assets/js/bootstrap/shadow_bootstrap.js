// Runs before a document's own scripts and registers every shadow root, which makes the closed ones reachable.
//
// The parser attaches the roots that markup declares (`<template shadowrootmode>`) without `attachShadow`. Those the
// browser hands over (`adoptShadowRoots`): a capture asks it for them while the document may hold any that the registry
// lacks, that is until its own markup has been parsed, and again after markup that declares roots has been parsed into
// it or into a document whose nodes it may take in.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { attempt, isShadowRoot, tagOf } from "../common/dom.js";
import { afterwards, patchMethod } from "./patching.js";

const INTERACTIVE_ROLES = natives.split(
  "button link textbox tab menuitem option switch checkbox combobox menuitemcheckbox menuitemradio",
  " ",
);
const INTERACTIVE = natives.join(
  [
    "button, a[href], input, select, textarea, summary, details",
    ...natives.map(INTERACTIVE_ROLES, (role) => `[role="${role}"]`),
    '[tabindex]:not([tabindex="-1"]), [contenteditable=""], [contenteditable="true"]',
  ],
  ", ",
);
// Markup that may declare shadow roots. Markup of another kind than text, which the parser reads through its own
// conversion, may too.
const DECLARES_ROOTS = /shadowrootmode/i;
const declaresRoots = (markup) => typeof markup !== "string" || natives.test(DECLARES_ROOTS, markup);
const POINTER_EVENTS = ["click", "pointerdown", "pointerup", "mousedown", "mouseup", "touchend", "touchstart"];
const OBSERVED = {
  childList: true,
  subtree: true,
  attributeFilter: ["disabled", "role", "tabindex", "contenteditable"],
};

function describeRoot(state, root) {
  const describeElement = (element) => ({
    tag: tagOf(element),
    role: natives.getAttribute(element, "role"),
    disabled: Boolean(element.disabled) || natives.hasAttribute(element, "disabled"),
  });
  const interactiveElements = attempt(
    () => natives.map([...natives.querySelectorAll(root, INTERACTIVE)], describeElement),
    [],
  );
  const listeners = state.__ACTION_REGISTRY__?.get(root) ?? {};
  return {
    mode: root.mode ?? "open",
    shadowRoot: root,
    hasInteractiveContent: interactiveElements.length > 0,
    interactiveElements,
    hasEventListeners: natives.some(POINTER_EVENTS, (type) => type in listeners),
    lastChecked: Date.now(),
  };
}

function register(state, host, root) {
  const registry = state.__SHADOW_REGISTRY__;
  const refresh = () => registry.set(host, describeRoot(state, root));
  state.__SHADOW_REGISTRY_GENERATION__++;
  registry.roots.add(root);
  refresh();
  // A root attached to a host already in the page, or handed over as declared, comes with no change that an observer
  // of the trees around it would see: those watching are told.
  for (const heard of registry.listeners) attempt(() => heard(root));
  new MutationObserver((records) => {
    state.__SHADOW_REGISTRY_GENERATION__++;
    if (natives.some(records, (record) => record.type === "attributes" || record.addedNodes.length > 0)) refresh();
  }).observe(root, OBSERVED);
}

/**
 * The registered roots whose hosts stand in this document, within shadow roots too, of those that `counts` takes by
 * each root and its place in the order of registration.
 */
function liveRootCount(registry, counts) {
  let count = 0;
  let index = 0;
  for (const root of registry.roots) {
    if (counts(root, index++) && root.host?.isConnected && root.host.ownerDocument === document) count++;
  }
  return count;
}

/**
 * Keeps count of markup that may have declared roots: `generation` grows with it, `settled` is the generation up to
 * which the registry is known to hold every root of the document, and `checked` the one that the last capture began at,
 * when the registry held `registered` roots.
 */
function trackDeclarations(state, registry) {
  const declarations = { generation: 1, checked: 0, settled: 0, registered: null, parsed: [] };
  const { WeakRef: KeptWeakRef } = globalThis;
  const parsedInto = afterwards((_, markups) => {
    if (natives.some(markups, declaresRoots)) declarations.generation++;
  });
  patchMethod(Element.prototype, "setHTMLUnsafe", parsedInto);
  if (typeof ShadowRoot === "function") patchMethod(ShadowRoot.prototype, "setHTMLUnsafe", parsedInto);
  patchMethod(Document.prototype, "write", parsedInto);
  patchMethod(Document.prototype, "writeln", parsedInto);
  // A parsed document's roots come in with the nodes that this one takes from it, whenever that is.
  patchMethod(Document, "parseHTMLUnsafe", (proceed, _, [markup]) => {
    const parsed = proceed();
    attempt(() => {
      if (declaresRoots(markup)) natives.push(declarations.parsed, { document: new KeptWeakRef(parsed), count: -1 });
    });
    return parsed;
  });

  // Whether the registry may lack roots that markup declared; the capture that asks begins at this generation.
  state.declaredShadowRootsPending = () => {
    declarations.parsed = natives.filter(declarations.parsed, (entry) => {
      const parsed = entry.document.deref();
      const count = parsed ? natives.querySelectorAll(parsed, "*").length : 0;
      if (count !== entry.count) declarations.generation++;
      entry.count = count;
      return count > 0;
    });
    declarations.checked = declarations.generation;
    declarations.registered = registry.roots.size;
    return declarations.generation !== declarations.settled;
  };
  // Registers `roots`, the document's roots that the browser found, and answers whether the registry now holds as
  // many as the `expected` ones that stand in the document. Once it does and the parser is done with the document's
  // own markup, no markup since the capture began has declared others. The browser read the tree after the capture
  // asked, and a root that a script attached since then may not be among those it found, so only the roots registered
  // before the capture asked and those handed over now are held against its count: else a root attached in between
  // would stand in for a declared one that the registry lacks.
  state.adoptShadowRoots = (expected, roots) => {
    for (const root of roots) {
      if (isShadowRoot(root) && !registry.roots.has(root)) attempt(() => register(state, root.host, root));
    }
    const before = declarations.registered ?? registry.roots.size;
    const handed = new Set(roots);
    const complete = liveRootCount(registry, (root, index) => index < before || handed.has(root)) >= expected;
    // Roots handed over that still leave the registry short cannot be registered: asking again would find the same.
    const settles = complete || roots.length > 0;
    if (settles && document.readyState !== "loading") declarations.settled = declarations.checked;
    return complete;
  };
}

export default function () {
  const state = container();
  if (state.__SHADOW_BOOTSTRAP_INSTALLED__) return;
  state.__SHADOW_BOOTSTRAP_INSTALLED__ = true;
  state.__SHADOW_REGISTRY_GENERATION__ ??= 0;

  const registry = Object.assign(new WeakMap(), { roots: new Set(), listeners: new Set() });
  state.__SHADOW_REGISTRY__ = registry;
  state.getShadowInfo = (host) => registry.get(host);
  state.hasShadowDOM = (host) => registry.has(host);
  state.getShadowRoot = (host) => host?.shadowRoot ?? registry.get(host)?.shadowRoot ?? null;

  patchMethod(Element.prototype, "attachShadow", (proceed, host) => {
    const root = proceed();
    // A host that the parser gave a root returns that root again, which may be the first that the registry sees of it.
    attempt(() => registry.roots.has(root) || register(state, host, root));
    return root;
  });
  trackDeclarations(state, registry);
}
