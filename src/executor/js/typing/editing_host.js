import { editingHost } from "../fragments/typing_field.js";

/** The editing host around `element`; null when there is none, or when it is `element` itself. */
export default function (element) {
  const host = editingHost(element);
  return host === element ? null : host;
}
