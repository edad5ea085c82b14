import { armedClickArrival, takeClickArrival } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";
import { describeElement, eventReaches } from "../fragments/hit_testing.js";

/**
 * Null when the press of the armed record reached the element, which a drag is then free to carry: nothing more of the
 * gesture is recorded. Otherwise what went elsewhere, {missed}, or, for a press kept from the page as the element or its
 * drop target no longer stood for its target, {withheld: {found, row, destination}}; the record then stays armed, so
 * that the release is kept from the page too, until `end_click_arrival.js` ends it.
 */
export default function (element) {
  const state = container();
  const arrival = armedClickArrival(state);
  if (!arrival) return { missed: "the record of the press was lost" };
  const { pressed, withheld, strayed } = arrival;
  if (withheld) return { withheld };
  if (strayed) return { missed: `the press landed on ${strayed}` };
  if (!pressed) return { missed: "no press reached the page" };
  if (!eventReaches(element, pressed, arrival.paths.pressed)) {
    return { missed: `the press landed on ${describeElement(pressed)}` };
  }
  takeClickArrival(state);
  return null;
}
