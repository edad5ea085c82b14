import { takeClickArrival } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";

/** Ends the record armed last, so that nothing more that the page hears is recorded or kept from it. */
export default function () {
  takeClickArrival(container());
  return null;
}
