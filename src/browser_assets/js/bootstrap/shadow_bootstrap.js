// Runs before a document's own scripts and registers every shadow root, which makes the closed ones reachable.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { attempt, tagOf } from "../common/dom.js";
import { patchMethod } from "./patching.js";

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
  new MutationObserver((records) => {
    state.__SHADOW_REGISTRY_GENERATION__++;
    if (natives.some(records, (record) => record.type === "attributes" || record.addedNodes.length > 0)) refresh();
  }).observe(root, OBSERVED);
}

export default function () {
  const state = container();
  if (state.__SHADOW_BOOTSTRAP_INSTALLED__) return;
  state.__SHADOW_BOOTSTRAP_INSTALLED__ = true;
  state.__SHADOW_REGISTRY_GENERATION__ ??= 0;

  const registry = Object.assign(new WeakMap(), { roots: new Set() });
  state.__SHADOW_REGISTRY__ = registry;
  state.getShadowInfo = (host) => registry.get(host);
  state.hasShadowDOM = (host) => registry.has(host);
  state.getShadowRoot = (host) => host?.shadowRoot ?? registry.get(host)?.shadowRoot ?? null;

  patchMethod(Element.prototype, "attachShadow", (proceed, host) => {
    const root = proceed();
    attempt(() => register(state, host, root));
    return root;
  });
}
