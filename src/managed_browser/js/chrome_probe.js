// Reads the brand lists that this browser really sends as client hints. Answers null when it has none to give.

import { natives } from "../../browser_assets/js/common/natives.js";

export default async function chromeProbe() {
  const hints = navigator.userAgentData;
  if (!hints || !Array.isArray(hints.brands)) return null;
  const plain = (list) =>
    natives.map(list, (entry) => ({ brand: String(entry.brand || ""), version: String(entry.version || "") }));
  try {
    const { fullVersionList } = await hints.getHighEntropyValues(["fullVersionList"]);
    if (!Array.isArray(fullVersionList) || fullVersionList.length === 0) return null;
    return { brands: plain(hints.brands), fullVersionList: plain(fullVersionList) };
  } catch {
    return null;
  }
}
