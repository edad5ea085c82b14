import { natives } from "../../../browser_assets/js/common/natives.js";

/** A short name of the element at the point, good enough to notice that it was replaced; null when there is none. */
export default function ({ x, y }) {
  const hit = document.elementFromPoint(x, y);
  if (!hit) return null;
  const firstClass = hit.className ? `.${natives.split(String(hit.className), " ")[0]}` : "";
  return `${hit.tagName}${hit.id ? `#${hit.id}` : ""}${firstClass}`;
}
