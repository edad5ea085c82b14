// The container object: the one place in a window where page scripts keep state between evaluations.

/** The host writes the process's container symbol over this placeholder. */
const CONTAINER_KEY = Symbol.for("__GALVERTINE_CONTAINER_SYMBOL_AQ7__");

/** This window's container object, created on first use. */
export function container() {
  return (window[CONTAINER_KEY] ??= Object.create(null));
}

/** The host's open shadow root, else the closed one that the shadow bootstrap saw attached, else null. */
export function shadowRootOf(host) {
  // The elements of a same-origin frame are registered in that frame's own container.
  const state = host.ownerDocument === document ? container() : host.ownerDocument?.defaultView?.[CONTAINER_KEY];
  return host.shadowRoot ?? state?.getShadowRoot?.(host) ?? null;
}
