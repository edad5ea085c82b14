// Runs before a document's own scripts: kept built-ins, listener registry, style-sheet counters, geometry cloak, capture
// lock and the record of where clicks arrive.

import { natives } from "../common/natives.js";
import { keepBuiltins } from "../common/builtins.js";
import { installClickArrival } from "../common/click_arrival.js";
import { installPressFocus } from "../common/press_focus.js";
import { container } from "../common/container.js";
import { attempt } from "../common/dom.js";
import { noteUnheardScroll } from "../common/scrolling.js";
import { installListenerRegistry } from "./listener_registry.js";
import { patchMethod } from "./patching.js";
import { installStyleSheetCounters } from "./style_sheet_counters.js";

const LOCKED_EVENTS = ["scroll", "wheel", "touchmove", "keydown", "keyup"];
const CONSOLE_METHODS = natives.split("log info warn error debug trace dir dirxml table group groupCollapsed", " ");

function placeholderFor(value) {
  if (typeof value === "function") return "[function]";
  if (Array.isArray(value)) return "[array]";
  return typeof value === "object" && value !== null ? "[object]" : value;
}

/** An attached debugger inspects logged objects, and a page can notice that through their getters. */
function keepObjectsFromConsole() {
  if (console.__consoleWrapped) return;
  for (const name of CONSOLE_METHODS) {
    patchMethod(console, name, (proceed, _console, args) => {
      natives.forEach(args, (value, index) => (args[index] = placeholderFor(value)));
      return proceed();
    });
  }
  Object.defineProperty(console, "__consoleWrapped", { value: true });
}

/** While the cloak is on, geometry and hit tests reach the functions of this moment, whatever the page installs. */
function installGeometryCloak(state) {
  const slots = [
    [Element.prototype, "getBoundingClientRect"],
    [Document.prototype, "elementFromPoint"],
    [Document.prototype, "elementsFromPoint"],
    [ShadowRoot.prototype, "elementFromPoint"],
    [ShadowRoot.prototype, "elementsFromPoint"],
  ];
  const current = () => natives.map(slots, ([owner, name]) => owner[name]);
  const install = (functions) =>
    natives.forEach(slots, ([owner, name], i) => attempt(() => (owner[name] = functions[i])));

  const originals = current();
  let saved = null;
  state.__domNativeCloak = (on) => {
    if (Boolean(on) === Boolean(saved)) return;
    const next = saved ?? originals;
    saved = on ? current() : null;
    install(next);
  };
}

function installCaptureLock(state) {
  state.__CAPTURE_LOCK__ = false;
  state.__CAPTURE_LOCK_REGISTERED__ = true;
  function guard(event) {
    if (!state.__CAPTURE_LOCK__) return;
    if (event.type === "scroll") noteUnheardScroll(state, event.target);
    event.stopImmediatePropagation();
    event.preventDefault();
  }
  for (const type of LOCKED_EVENTS) window.addEventListener(type, guard, true);
}

export default function () {
  keepBuiltins();
  const state = container();
  if (state.__ACTION_BOOTSTRAP_INSTALLED__) return;
  state.__ACTION_BOOTSTRAP_INSTALLED__ = true;

  // The lock and the click and press records come first, so that their own listeners stay out of the registry.
  const steps = [
    installCaptureLock,
    installClickArrival,
    installPressFocus,
    installListenerRegistry,
    keepObjectsFromConsole,
    installGeometryCloak,
    installStyleSheetCounters,
  ];
  for (const install of steps) attempt(() => install(state));
}
