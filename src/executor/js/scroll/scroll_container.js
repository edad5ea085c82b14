import { scrollElement } from "../fragments/scrolling.js";

export default function (container, step) {
  return scrollElement(container, step);
}
