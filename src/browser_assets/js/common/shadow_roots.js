// Closed shadow roots, which the shadow bootstrap registers in the container object of their host's window.

/** The host's open shadow root, else the closed one registered under `containerKey`, else null. */
export function shadowRootUnder(host, containerKey) {
  const view = host.ownerDocument === document ? window : host.ownerDocument?.defaultView;
  return host.shadowRoot ?? view?.[containerKey]?.getShadowRoot?.(host) ?? null;
}
