import js from "@eslint/js";
import globals from "globals";
import { SHADOWED, SHADOWED_FUNCTIONS } from "./cmake/join-script.js";

/**
 * The methods that page scripts call through natives.js: every method of the built-in prototypes whose methods the
 * scripts keep (see builtins.js), found here on this process's own, and the node methods that natives.js keeps.
 */
const PROTOTYPE_OWNERS = [
  Object,
  Function,
  Array,
  String,
  RegExp,
  Number,
  Boolean,
  Symbol,
  BigInt,
  Date,
  Promise,
  Error,
];
const REPLACEABLE_METHODS = [
  ...new Set(
    PROTOTYPE_OWNERS.flatMap(({ prototype }) =>
      Object.getOwnPropertyNames(prototype).filter(
        (name) => typeof Object.getOwnPropertyDescriptor(prototype, name).value === "function",
      ),
    ),
  ),
  ..."querySelectorAll querySelector getAttribute hasAttribute closest matches getRootNode composedPath".split(" "),
];
/** Receivers whose methods are known not to be looked up on a page's prototype: the kept globals and `natives`. */
const KEPT_RECEIVERS = ["natives", ...SHADOWED, ...SHADOWED_FUNCTIONS];

export default [
  { ignores: ["build/"] },
  js.configs.recommended,
  {
    rules: {
      eqeqeq: ["error", "always", { null: "ignore" }],
      "no-unused-vars": ["error", { argsIgnorePattern: "^_", ignoreRestSiblings: true }],
      "no-var": "error",
      "prefer-const": "error",
    },
  },
  {
    // Page scripts, and the scripts of the test sites.
    files: ["src/**/*.js", "harness/sites/**/*.js"],
    languageOptions: { globals: globals.browser },
  },
  {
    // A page may replace any built-in, so page scripts call the methods that pages replace through natives.js.
    files: ["src/*/js/**/*.js"],
    ignores: ["src/browser_assets/js/common/builtins.js", "src/browser_assets/js/common/natives.js"],
    rules: {
      "no-restricted-syntax": [
        "error",
        ...[
          "[computed=false][property.type='Identifier'][property.name=/^(METHODS)$/]",
          "[computed=true][property.type='Literal'][property.value=/^(METHODS)$/]",
        ].map((property) => ({
          selector: `CallExpression > MemberExpression.callee${property.replace("METHODS", REPLACEABLE_METHODS.join("|"))}${[
            "[object.type!='ThisExpression']",
            `[object.name!=/^(${KEPT_RECEIVERS.join("|")})$/]`,
          ].join("")}`,
          message: "A page may replace this method: call it as natives.name(receiver, ...) from common/natives.js.",
        })),
      ],
    },
  },
  {
    files: ["*.js", "{bench,cmake,examples,harness,scripts,tests}/**/*.js"],
    languageOptions: { globals: globals.node },
  },
  {
    // Node code that hands functions to a page.
    files: ["{bench,examples,harness,tests}/**/*.js"],
    languageOptions: { globals: globals.browser },
  },
];
