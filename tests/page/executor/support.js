import { CONTAINER_KEY, script, useBrowser } from "../support.js";

export const containerSymbol = CONTAINER_KEY;

export const executorScript = (path) => script(`executor/js/${path}.js`);

/** Runs an executor script on the element that `selector` finds. */
export const runOn = (page, selector, path, input) => page.locator(selector).evaluate(executorScript(path), input);

/** A style attribute that pins an element to a rectangle. */
export const at = (x, y, width, height, more = "") =>
  `style="position:absolute;box-sizing:border-box;left:${x}px;top:${y}px;width:${width}px;height:${height}px;${more}"`;

/** Gives `host` a closed shadow root of `html` and registers it, as the shadow bootstrap does. Answers the root. */
export function attachClosedRoot(page, host, html) {
  const attach = (element, [markup, key]) => {
    const root = element.attachShadow({ mode: "closed" });
    root.innerHTML = markup;
    window[Symbol.for(key)] = { getShadowRoot: (candidate) => (candidate === element ? root : null) };
    return root;
  };
  return page.locator(host).evaluateHandle(attach, [html, containerSymbol]);
}

/** `open(t, html, options)` on a browser shared by the file, without the scan's bootstraps. */
export function useBarePages() {
  const browser = useBrowser();
  return (t, html, options) => browser.open(t, html, { bootstrap: false, ...options });
}
