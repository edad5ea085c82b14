// Runs the collector that the arm script installed, for one scan request. The request's paths seen so far cross as
// those added since the last request: the page keeps the list, which grows to thousands of paths on a large page. When
// the page does not hold what the host counts on, as after a request that the host gave up on, the answer asks for
// the whole list.

import { container } from "../common/container.js";
import { installedPositionCollector, seenPathsInPage } from "./scan_state.js";

function append(list, items) {
  for (let index = 0; index < items.length; index += 1) list[list.length] = items[index];
}

export default async function ({ seenPathsFrom, seenPathsAdded, ...request }) {
  const collect = installedPositionCollector();
  if (!collect) throw new Error("PERCEPTION_SCAN_COLLECTOR_MISSING");
  const held = seenPathsInPage();
  if (seenPathsFrom !== 0 && seenPathsFrom !== held.length) return { seenPathsUnknown: true };
  const seenPathsList = seenPathsFrom === 0 ? [] : held;
  append(seenPathsList, seenPathsAdded);
  container().__v2SeenPaths__ = seenPathsList;

  const answer = await collect({ ...request, seenPathsList });
  append(seenPathsList, answer.newPaths);
  return answer;
}
