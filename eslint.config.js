import js from "@eslint/js";
import globals from "globals";

/** The methods that page scripts call through natives.js. */
const REPLACEABLE_METHODS = [
  ..."map forEach filter some every find findIndex findLast reduce flatMap flat includes indexOf lastIndexOf".split(
    " ",
  ),
  ..."join push pop shift unshift slice splice concat sort reverse at".split(" "),
  ..."querySelectorAll querySelector getAttribute hasAttribute closest matches call apply".split(" "),
];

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
        {
          selector: `CallExpression > MemberExpression.callee[computed=false][object.name!="natives"][object.name!="Reflect"]${[
            "[object.type!='ThisExpression'][property.type='Identifier']",
            `[property.name=/^(${REPLACEABLE_METHODS.join("|")})$/]`,
          ].join("")}`,
          message: "A page may replace this method: call it as natives.name(receiver, ...) from common/natives.js.",
        },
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
