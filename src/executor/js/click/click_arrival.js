import { takeClickArrival } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";
import { composedContains } from "../fragments/composed_tree.js";
import { countsAsTarget, describeElement, pageTookPress } from "../fragments/hit_testing.js";

/**
 * Seen from the window, an event inside a closed shadow root names the root's host. Such a host stands for the element
 * when the element lies in the shadow tree under it, which an open root would have shown the window.
 */
const hidesTarget = (host, element) => !host.shadowRoot && !host.contains(element) && composedContains(host, element);

/**
 * Whether what the event reached is the element: the element, one of its descendants or a label of it, judged by the
 * event's own target when it was dispatched. An element that the click removed from the page was still reached.
 */
const reaches = (element, reached) => countsAsTarget(element, reached) || hidesTarget(reached, element);

/**
 * Null when the press and the click of the armed record reached the element, else what went elsewhere. Other buttons
 * than the primary fire no click, and their release is judged instead. A press kept from the page, as the element no
 * longer stood for its target, is {withheld: {found, row}}.
 */
export default function (element, { button, containerSymbol }) {
  const arrival = takeClickArrival(container());
  if (!arrival) return { missed: "the record of the click was lost" };
  const { pressed, withheld } = arrival;
  if (withheld) return { withheld };
  if (!pressed) return { missed: "no press reached the page" };
  if (!reaches(element, pressed)) return { missed: `the press landed on ${describeElement(pressed)}` };
  const [finished, event] = button === "left" ? [arrival.clicked, "click"] : [arrival.released, "release"];
  if (finished && reaches(element, finished)) return null;
  // What the page had done by the time its click was dispatched, before any of its click listeners ran; with no click,
  // what it has done since the release.
  const took = arrival.tookBeforeClick ?? pageTookPress(element, arrival, containerSymbol);
  if (button === "left" && took) return null;
  return { missed: finished ? `the ${event} went to ${describeElement(finished)}` : `no ${event} followed the press` };
}
