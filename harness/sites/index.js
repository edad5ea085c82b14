// The local web sites and proxies that tests browse through.

export { asAttributeValue } from "./markup.js";
export { startProxy } from "./proxies.js";
export { COMMONLY_REPLACED, REPLACED_BUILTINS, STRING_AND_REGEXP, replacingBuiltins } from "./replaced-builtins.js";
export { Site } from "./site.js";
