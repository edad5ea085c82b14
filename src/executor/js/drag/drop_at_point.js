import { dispatchDragAndDrop } from "../fragments/drop_events.js";

export default function (points) {
  const [source, target] = [points.start, points.end].map(({ x, y }) => document.elementFromPoint(x, y));
  if (!source || !target) return false;
  dispatchDragAndDrop(source, target, points);
  return true;
}
