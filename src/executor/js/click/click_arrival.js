import { takeClickArrival } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";
import { describeElement, eventReaches, pageTookPress } from "../fragments/hit_testing.js";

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
  const { paths } = arrival;
  if (!eventReaches(element, pressed, paths.pressed)) {
    return { missed: `the press landed on ${describeElement(pressed)}` };
  }
  const [finished, event, path] =
    button === "left" ? [arrival.clicked, "click", paths.clicked] : [arrival.released, "release", paths.released];
  if (finished && eventReaches(element, finished, path)) return null;
  // What the page had done by the time its click was dispatched, before any of its click listeners ran; with no click,
  // what it has done since the release.
  const took = arrival.tookBeforeClick ?? pageTookPress(element, arrival, containerSymbol);
  if (button === "left" && took) return null;
  return { missed: finished ? `the ${event} went to ${describeElement(finished)}` : `no ${event} followed the press` };
}
