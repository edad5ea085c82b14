import { onlyStandingInPage } from "../element/stand_in.js";
import { composedContains, focusedElement } from "../fragments/composed_tree.js";
import { editingHost } from "../fragments/typing_field.js";

/**
 * The field that holds the focus in place of `element`, once the page has rendered the field typed into anew, as a
 * framework that mounts its input again on an update does: the one element of the page that stands for the target
 * {label, tag, rowText, isAlike} by the rule of `confirm_target.js`, or the editing host around it, when the focus lies
 * in it. Null where the focus went to a field that does not stand for the target, as another row's does, and where
 * several stand for it: the keys would go to a field that may not be the one perceived.
 */
export default function (element, { containerSymbol, ...target }) {
  const focused = focusedElement(element.ownerDocument, containerSymbol);
  if (!focused) return null;
  const standing = onlyStandingInPage({ containerSymbol, ...target });
  if (!standing) return null;
  const field = editingHost(standing) ?? standing;
  return composedContains(field, focused) ? field : null;
}
