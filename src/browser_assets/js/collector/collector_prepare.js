// Starts a scan over. The capture lock and the mutation observer stay.

import { preparedCollector } from "../snapshot/installed_collector.js";
import { startScanOver } from "./scan_state.js";

export default function () {
  preparedCollector().reset();
  startScanOver({ disableLiveLocalization: true });
  return true;
}
