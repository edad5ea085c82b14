// The typing scripts agree here on which element receives the keys and on what is recorded of it.

import { composedContains, deepActiveElement } from "./composed_tree.js";

export function isTextField(element) {
  return element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement;
}

/** The focused editable inside `element`, as in a component that wraps an input; otherwise `element` itself. */
export function typingField(element, containerSymbol) {
  const active = deepActiveElement(element.ownerDocument, containerSymbol);
  const editable = isTextField(active) || active?.isContentEditable === true;
  return editable && composedContains(element, active) ? active : element;
}

export function stateOfField(field) {
  const scope = field.closest("form") ?? field.parentElement ?? document.body;
  return {
    value: isTextField(field) ? String(field.value ?? "") : null,
    text: String(field.textContent ?? ""),
    scopeText: String(scope?.textContent ?? ""),
  };
}
