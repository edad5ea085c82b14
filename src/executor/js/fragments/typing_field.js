// The typing scripts agree here on which element receives the keys and on what is recorded of it.

import { natives } from "../../../browser_assets/js/common/natives.js";
import { holdsPassword } from "../../../browser_assets/js/common/attributes.js";
import { composedContains, focusedElement } from "./composed_tree.js";

export function isTextField(element) {
  return element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement;
}

/**
 * The editing host that holds `element`, as a rich-text editor holds its paragraphs and the islands that it keeps
 * from being edited: that is the element that takes the focus and the keys. Null for a text field, and for an element
 * outside any editing host.
 */
export function editingHost(element) {
  if (isTextField(element)) return null;
  let host = element;
  while (host && host.isContentEditable !== true) host = host.parentElement;
  while (host?.parentElement?.isContentEditable === true) host = host.parentElement;
  return host ?? null;
}

/** The focused editable inside `element`, as in a component that wraps an input; otherwise `element` itself. */
export function typingField(element, containerSymbol) {
  const field = editingHost(element) ?? element;
  const active = focusedElement(element.ownerDocument, containerSymbol);
  const editable = isTextField(active) || active?.isContentEditable === true;
  return editable && composedContains(field, active) ? active : field;
}

/** `secret` when the page says that the field, or the element that was aimed at, holds a password. */
export function stateOfField(field, element = field) {
  const scope = natives.closest(field, "form") ?? field.parentElement ?? document.body;
  return {
    value: isTextField(field) ? String(field.value ?? "") : null,
    text: String(field.textContent ?? ""),
    scopeText: String(scope?.textContent ?? ""),
    secret: holdsPassword(field) || holdsPassword(element),
  };
}
