// Runs in the page: scrolls the scroller that `scroller` selects down and back as the scan does, watches it for a sort
// at rest at the centres of the elements that `rows` selects, and answers whether it was seen to move its nodes then.

import { ScrolledPage } from "../../../src/browser_assets/js/collector/scroll_containers.js";

export default async function ({ scroller, rows }) {
  const container = document.querySelector(scroller);
  const points = Array.from(container.querySelectorAll(rows), (row) => {
    const { left, top, width, height } = row.getBoundingClientRect();
    return { x: left + width / 2, y: top + height / 2 };
  });
  const page = new ScrolledPage();
  await page.scrollTo(container, { scrollTop: 200, scrollLeft: 0 });
  await page.scrollTo(container, { scrollTop: 0, scrollLeft: 0 });
  await page.watchOrderAtRest(points);
  return page.movedAtRest.includes(container);
}
