// Launches Chromium so that it keeps to the loopback interface, and remembers what was launched so that none is left.

import playwright from "playwright-core";

const OFFLINE_ARGS = [
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-quic",
];

// Chromium loads the address bar's pop-ups for every window, even a headless one, which costs more than most tests do.
// It heeds only the last --disable-features, so those of Playwright's that bear on pages are repeated.
const DISABLED_FEATURES = [
  "WebUIOmniboxPopup",
  "WebUIOmniboxAimPopup",
  "AimEnabled",
  "AvoidCorsURLLoaderRestartOnRedirect",
  "AvoidUnnecessaryBeforeUnloadCheckSync",
  "DestroyProfileOnBrowserClose",
  "HttpsFirstBalancedModeAutoEnable",
  "HttpsUpgrades",
  "LensOverlay",
  "MediaRouter",
  "NetworkTimeServiceQuerying",
  "OptimizationHints",
  "PaintHolding",
  "PreconnectToSearch",
  "SuppressFullscreenFromUnfocusedView",
  "ThirdPartyStoragePartitioning",
];

export const CHROME_PATH = process.env.CHROME_PATH ?? "/usr/bin/chromium";

export class Browsers {
  #launches = [];
  #running = new Set();

  launch(options = { executablePath: CHROME_PATH }, browserType = playwright.chromium) {
    const args = [...(options.args ?? []), ...OFFLINE_ARGS, `--disable-features=${DISABLED_FEATURES}`];
    const launch = browserType.launch({ ...options, args }).then((browser) => {
      this.#running.add(browser);
      return browser.once("disconnected", () => this.#running.delete(browser));
    });
    this.#launches.push(launch);
    return launch;
  }

  get runningCount() {
    return this.#running.size;
  }

  /** Also closes the browsers that are still starting. */
  async closeAll() {
    await Promise.allSettled(this.#launches.splice(0).map(async (launch) => (await launch).close()));
  }
}
