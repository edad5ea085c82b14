// The stand-in SDK: it starts the runtime and serves its bridge requests with Playwright.

export { Browsers, CHROME_PATH } from "./browsers.js";
export { RpcError } from "./errors.js";
export { encodeFrame } from "./frames.js";
export { SdkHost } from "./sdk-host.js";
