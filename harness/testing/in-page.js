// The reads of a page that the checks of perceptions share. Each check runs in the page as one function, which
// Playwright sends there as its source text, so the helpers cannot be imported there: `withPageHelpers` joins their
// source to the check's, and the check is given them as its second argument.

/** Runs in the page: the helpers that a check is given. */
function pageHelpers() {
  // The shadow roots that the runtime knows of, closed ones too, are in its container object.
  const registry = Object.getOwnPropertySymbols(window)
    .map((symbol) => window[symbol])
    .find((value) => typeof value?.getShadowRoot === "function");
  /** The element's shadow root, open or closed; null for one without. */
  const shadowOf = (host) => host.shadowRoot ?? registry?.getShadowRoot(host) ?? null;
  /** The document of a frame's owner element, when it can be read from here; else null. */
  const documentOf = (frame) => {
    try {
      return frame.contentDocument ?? null;
    } catch {
      return null;
    }
  };
  /** Where the document of an untransformed frame's owner element starts in this document's viewport. */
  const contentOriginOf = (frame) => {
    const box = frame.getBoundingClientRect();
    const style = getComputedStyle(frame);
    return {
      x: box.x + frame.clientLeft + parseFloat(style.paddingLeft),
      y: box.y + frame.clientTop + parseFloat(style.paddingTop),
    };
  };
  /**
   * What the element shows as text, collapsed: its `innerText`, which leaves out what shadow roots show, so an element
   * that is or holds a shadow host reads its composed tree instead, each slot showing what is assigned to it, else its
   * own content.
   */
  const shownTextOf = (element) => {
    const composed = (node) => {
      if (node.nodeType === Node.TEXT_NODE) return node.data;
      if (node.nodeType !== Node.ELEMENT_NODE && node.nodeType !== Node.DOCUMENT_FRAGMENT_NODE) return "";
      if (["script", "style", "template"].includes(node.localName)) return "";
      const root = node.nodeType === Node.ELEMENT_NODE ? shadowOf(node) : null;
      const assigned = node.localName === "slot" ? node.assignedNodes() : [];
      const shown = root ? [...root.childNodes] : assigned.length > 0 ? assigned : [...node.childNodes];
      return shown.map(composed).join("");
    };
    const holdsHost = shadowOf(element) || [...element.querySelectorAll("*")].some(shadowOf);
    const text = holdsHost ? composed(element) : (element.innerText ?? "");
    return text.replace(/\s+/g, " ").trim();
  };
  return { shadowOf, documentOf, contentOriginOf, shownTextOf };
}

/** A function for `evaluate` that calls `check(argument, helpers)` in the page. */
export function withPageHelpers(check) {
  return new Function(`return (argument) => (${check})(argument, (${pageHelpers})())`)();
}
