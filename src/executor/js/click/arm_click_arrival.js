import { armClickArrival } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";

/** Records, from here on, where the next click's press, release and click arrive in the element's window. */
export default function () {
  armClickArrival(container());
}
