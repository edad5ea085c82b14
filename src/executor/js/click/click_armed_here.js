import { armedClickHere } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";

/** Whether a click was armed in this document: if none was, another document has replaced the one that armed it. */
export default function () {
  return armedClickHere(container());
}
