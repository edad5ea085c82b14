// The visits of the scan to each window scroll. A pass of the scan over its positions after the first looks at each
// window scroll anew, as the first pass did: a page that has moved its nodes among their siblings since, or given them
// other content, shows there what an earlier pass did not see. What earlier passes found and recorded there is
// forgotten as the visit begins, in the page and, by the records that the visit names, by the host, so that no record
// joins what stood there then with what stands there now.

import { natives } from "../common/natives.js";
import { container } from "../common/container.js";
import { isAt } from "../common/scrolling.js";
import { RecordedPaths } from "./recorded_paths.js";
import { forgetScrollContainer } from "./scan_state.js";

/**
 * One visit: the window's `scroll`, the `pass` that made it, the `elements` that it found first, the scan `paths` that
 * it saw first, and the `containers` that it swept.
 */
class Visit {
  elements = [];
  paths = [];
  containers = [];

  constructor(scroll, pass) {
    this.scroll = scroll;
    this.pass = pass;
  }
}

/**
 * Begins the visit of the window at `scroll` in the scan's pass `pass`, and answers {visit, forgotten}: `forgotten`
 * names, as {path, discoveryScrollX, discoveryScrollY}, the records that earlier passes made there, which the page
 * forgets with what those passes found and saw there and the containers that they swept there.
 */
export function beginVisit(scroll, pass) {
  const visits = (container().__v2Visits__ ??= []);
  const visit = new Visit(scroll, pass);
  const isEarlier = (other) => other.pass < pass && isAt(other.scroll, scroll);
  const earlier = natives.filter(visits, isEarlier);
  container().__v2Visits__ = [...natives.filter(visits, (other) => !isEarlier(other)), visit];
  if (earlier.length === 0) return { visit, forgotten: [] };

  const found = natives.flatMap(earlier, (other) => other.elements);
  const { forgotten, released, emptied } = new RecordedPaths(pass).forgetEarlierPasses(scroll, found);
  const emitted = container().__v2EmittedNodes__;
  for (const element of released) emitted?.delete(element);
  const freed = (container().__v2FreedPaths__ ??= new Set());
  for (const other of earlier) for (const path of other.paths) freed.add(path);
  for (const other of earlier) for (const scroller of other.containers) forgetScrollContainer(scroller);
  container().__unifiedCaptureCollector__?.withdraw?.(emptied);
  return {
    visit,
    forgotten: natives.map(forgotten, ({ path, scroll: at }) => ({
      path,
      discoveryScrollX: at.x,
      discoveryScrollY: at.y,
    })),
  };
}
