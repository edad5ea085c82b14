export { startProxy } from "./proxies.js";
export { Site } from "./site.js";
