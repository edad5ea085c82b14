import { dispatchDragAndDrop } from "../fragments/drop_events.js";

export default function (source, target, points) {
  if (!source.isConnected || !target.isConnected) return false;
  dispatchDragAndDrop(source, target, points);
  return true;
}
