// The local web sites and proxies that tests browse through.

export { startProxy } from "./proxies.js";
export { Site } from "./site.js";
