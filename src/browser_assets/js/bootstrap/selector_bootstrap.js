// Runs before a document's own scripts and installs the unique-selector function.

import { safeCssSelector } from "../selector/safe_css_selector.js";
import { container } from "../common/container.js";

export default function () {
  try {
    container().__safeCssSelector = safeCssSelector;
  } catch (error) {
    console.error("[selector-bootstrap] install failed:", error);
  }
}
