// Ends the discovery of a scan: answers {resized}, the records made with the window alone scrolled whose node the page
// has resized in its place since they were made, each with the size that it has as the scan ends.

import { RecordedPaths } from "./recorded_paths.js";
import { scrollPosition } from "../common/scrolling.js";

export default function ({ useBodyScroll }) {
  return { resized: new RecordedPaths().resizedSince(scrollPosition(useBodyScroll === true)) };
}
