import js from "@eslint/js";
import globals from "globals";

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
    files: ["*.js", "{bench,cmake,examples,harness,scripts,tests}/**/*.js"],
    languageOptions: { globals: globals.node },
  },
  {
    // Node code that hands functions to a page.
    files: ["{bench,examples,harness,tests}/**/*.js"],
    languageOptions: { globals: globals.browser },
  },
];
