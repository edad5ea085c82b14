import { holdsClickArrival } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";

/** Whether this document still holds an armed click record: if it does not, another document replaced it. */
export default function () {
  return holdsClickArrival(container());
}
