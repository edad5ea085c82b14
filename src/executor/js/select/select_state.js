import { natives } from "../../../browser_assets/js/common/natives.js";

/** What a select element shows; null for any other element. Each selected option is its value, a NUL and its text. */
export default function (element) {
  if (!(element instanceof HTMLSelectElement)) return null;
  return {
    value: String(element.value ?? ""),
    selected: natives.map([...element.selectedOptions], (option) => `${option.value}\u0000${option.text}`),
  };
}
