import { natives } from "../../../browser_assets/js/common/natives.js";
import { dispatchDragAndDrop } from "../fragments/drop_events.js";

export default function (points) {
  const [source, target] = natives.map([points.start, points.end], ({ x, y }) => document.elementFromPoint(x, y));
  if (!source || !target) return false;
  dispatchDragAndDrop(source, target, points);
  return true;
}
