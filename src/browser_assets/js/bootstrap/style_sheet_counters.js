// Counts changes made through the CSSOM, which no mutation observer sees.

import { afterwards, patchMethod, patchSetter } from "./patching.js";
import { natives } from "../common/natives.js";

export function installStyleSheetCounters(state) {
  state.__STYLESHEET_MUTATION_GENERATION__ ??= 0;
  state.__STYLESHEET_REPLACE_PENDING__ ??= 0;
  const bump = () => state.__STYLESHEET_MUTATION_GENERATION__++;

  for (const name of ["insertRule", "deleteRule", "addRule", "removeRule", "replaceSync"]) {
    patchMethod(CSSStyleSheet.prototype, name, afterwards(bump));
  }
  patchSetter(CSSStyleSheet.prototype, "disabled", afterwards(bump));
  patchSetter(Document.prototype, "adoptedStyleSheets", afterwards(bump));
  patchSetter(ShadowRoot.prototype, "adoptedStyleSheets", afterwards(bump));

  const bumpUnlessInline = afterwards((declaration) => declaration.parentRule && bump());
  patchMethod(CSSStyleDeclaration.prototype, "setProperty", bumpUnlessInline);
  patchMethod(CSSStyleDeclaration.prototype, "removeProperty", bumpUnlessInline);
  patchSetter(CSSStyleDeclaration.prototype, "cssText", bumpUnlessInline);

  function changePending(delta) {
    state.__STYLESHEET_REPLACE_PENDING__ += delta;
    bump();
  }
  patchMethod(CSSStyleSheet.prototype, "replace", (proceed) => {
    changePending(+1);
    try {
      return natives.finally(proceed(), () => changePending(-1));
    } catch (error) {
      changePending(-1);
      throw error;
    }
  });
}
