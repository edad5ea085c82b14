// Runs in the page: whether the scroller that `scroller` selects shows the elements that `rows` selects within it in
// another order than they stand in the document.

import { isShownOutOfOrder } from "../../../src/browser_assets/js/collector/scroll_containers.js";

export default function ({ scroller, rows }) {
  const container = document.querySelector(scroller);
  return isShownOutOfOrder(Array.from(container.querySelectorAll(rows)), container);
}
