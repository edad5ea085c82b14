import { natives } from "../../../browser_assets/js/common/natives.js";

const targetOf = (element) =>
  element ? natives.toLowerCase(natives.trim(natives.getAttribute(element, "target") ?? "")) : undefined;

/** Makes a link that would open a new tab navigate this one, which is the only one the agent watches. */
export default function (element) {
  const link = natives.closest(element, "a[href], area[href]");
  if (!link) return false;
  if ((targetOf(link) || targetOf(natives.querySelector(document, "base[target]"))) !== "_blank") return false;
  link.setAttribute("target", "_self");
  return true;
}
