// The platform functions that page scripts call, as they were when the first of them ran in this window.
//
// A page may replace any built-in, by accident (an old polyfill, a framework that patches prototypes) or to fight
// automation. The action bootstrap runs before the page's own scripts in every document, and its first call keeps
// the originals in the container object; every later script calls those. In a document where no bootstrap ran, the
// first script keeps what it finds, and an error that it meets then names what the page had replaced.
//
// Every joined script declares `JSON`, `Object`, `Array`, `Symbol`, `Reflect`, `Promise`, `Map`, `Set`, `WeakMap`,
// `WeakSet`, `CSS` and `getComputedStyle` from `builtins()` before its modules (see cmake/join-script.js), so that
// `JSON.stringify`, `Object.keys`, `Symbol.for`, `new Map()` and the like reach the kept functions without any care
// from the script. Methods of instances are looked up when they are called, so scripts call those through
// `natives.js`.
//
// This module runs before those declarations, and so reads none of those globals by its name: the functions that
// keep the originals read them from the window, and every other one uses what was kept.

/** The host writes the process's container symbol over this placeholder. */
export const CONTAINER_NAME = "__GALVERTINE_CONTAINER_SYMBOL_AQ7__";

const KEPT = "__builtins__";

/** What Playwright's serializer of answers reads from the page when it runs. */
const SERIALIZER_SLOTS = [
  ["Object", "keys"],
  ["Object", "entries"],
  ["Object", "is"],
  ["Object", "getPrototypeOf"],
  ["Array", "isArray"],
  ["Array.prototype", "push"],
  ["Array.prototype", "@@iterator"],
  ["Object.prototype", "toString"],
  ["Object.prototype", "toJSON"],
  ["Map.prototype", "get"],
  ["Map.prototype", "set"],
  ["Map.prototype", "delete"],
  ["", "Window"],
  ["", "Document"],
  ["", "Node"],
];
/** Where the serializer only calls a function that it finds. */
const SERIALIZER_TESTS = ["Window", "Document", "Node"];

/** The answer of a script whose page would garble it, as JSON text after this mark. */
export const ENCODED_ANSWER_MARK = "\u0000galvertine-json\u0000";

/**
 * This window's container object, created on first use. It is defined on the window under its name as well as under
 * the symbol, fixed, so that a plain read finds it whatever the page has done to `Symbol.for` or `Object`.
 */
export function containerObject() {
  const global = globalThis;
  const found = existingContainer();
  if (found) return found;

  const { Object: O, Symbol: S } = global;
  const state = O.create(null);
  const fixed = { value: state, writable: false, enumerable: false, configurable: false };
  for (const name of [S.for(CONTAINER_NAME), CONTAINER_NAME]) {
    try {
      O.defineProperty(global, name, fixed);
    } catch {
      // A key that the page took first, or a frozen window: the other key still holds the container.
    }
  }
  return state;
}

function existingContainer() {
  const global = globalThis;
  const named = global[CONTAINER_NAME];
  if (typeof named === "object" && named !== null) return named;
  try {
    return global[global.Symbol.for(CONTAINER_NAME)] ?? null;
  } catch {
    return null;
  }
}

function ownValues(source, names) {
  const copy = globalThis.Object.create(null);
  for (const name of names) copy[name] = source[name];
  return copy;
}

function keepStatics(owner) {
  const { Object: O, Reflect: R } = globalThis;
  const descriptors = O.getOwnPropertyDescriptors(owner);
  const copy = O.create(null);
  for (const name of R.ownKeys(descriptors)) {
    if ("value" in descriptors[name]) copy[name] = descriptors[name].value;
  }
  return O.freeze(copy);
}

/** A subclass whose methods are the originals, so that a page that replaces `Map.prototype.get` changes none. */
function keepCollection(Native) {
  const { Object: O } = globalThis;
  const Kept = class extends Native {};
  const descriptors = O.getOwnPropertyDescriptors(Native.prototype);
  delete descriptors.constructor;
  O.defineProperties(Kept.prototype, descriptors);
  O.defineProperty(Kept, "name", { value: Native.name });
  return Kept;
}

/** Binds each method of `prototype` named in `names` so that it is called with its receiver first, for this module. */
function uncurried(prototype, names, uncurry) {
  const methods = globalThis.Object.create(null);
  for (const name of names) {
    if (typeof prototype[name] === "function") methods[name] = uncurry(prototype[name]);
  }
  return methods;
}

const ARRAY_METHODS = [
  "map",
  "forEach",
  "filter",
  "some",
  "every",
  "find",
  "findIndex",
  "findLast",
  "reduce",
  "flatMap",
  "flat",
  "includes",
  "indexOf",
  "lastIndexOf",
  "join",
  "push",
  "pop",
  "shift",
  "unshift",
  "slice",
  "splice",
  "concat",
  "sort",
  "reverse",
  "fill",
  "at",
];
const STRING_METHODS = ["includes", "indexOf", "lastIndexOf", "slice", "at", "concat"];
const ELEMENT_METHODS = [
  "querySelectorAll",
  "querySelector",
  "getAttribute",
  "hasAttribute",
  "closest",
  "matches",
  "getBoundingClientRect",
  "getClientRects",
];
const DOCUMENT_METHODS = ["querySelectorAll", "querySelector", "elementFromPoint", "elementsFromPoint"];
const FRAGMENT_METHODS = ["querySelectorAll", "querySelector"];

function keep(global) {
  const { Object: O, Array: A, Function: F, Reflect: R } = global;
  const uncurry = F.prototype.bind.bind(F.prototype.call);
  const statics = (name) => keepStatics(global[name]);

  const kept = O.create(null);
  kept.JSON = ownValues(global.JSON, ["parse", "stringify"]);
  kept.Object = statics("Object");
  kept.Array = statics("Array");
  kept.Symbol = statics("Symbol");
  kept.Reflect = statics("Reflect");
  kept.Promise = global.Promise;
  for (const name of ["Map", "Set", "WeakMap", "WeakSet"]) kept[name] = keepCollection(global[name]);
  // A snippet's helpers also run in the SDK's process, which has no DOM.
  kept.CSS = global.CSS ? statics("CSS") : undefined;
  const { getComputedStyle } = global;
  kept.getComputedStyle = getComputedStyle ? F.prototype.bind.call(getComputedStyle, global) : undefined;
  const methods = (name, names) => uncurried(global[name]?.prototype ?? {}, names, uncurry);

  kept.array = uncurried(A.prototype, ARRAY_METHODS, uncurry);
  kept.string = uncurried(global.String.prototype, STRING_METHODS, uncurry);
  kept.element = methods("Element", ELEMENT_METHODS);
  kept.document = methods("Document", DOCUMENT_METHODS);
  kept.fragment = methods("DocumentFragment", FRAGMENT_METHODS);
  const functions = (prototype, names) => ownValues(prototype ?? {}, names);
  kept.methods = O.freeze({
    array: functions(A.prototype, ARRAY_METHODS),
    string: functions(global.String.prototype, STRING_METHODS),
    element: functions(global.Element?.prototype, ELEMENT_METHODS),
    document: functions(global.Document?.prototype, DOCUMENT_METHODS),
    fragment: functions(global.DocumentFragment?.prototype, FRAGMENT_METHODS),
  });
  kept.apply = R.apply;
  kept.then = uncurry(global.Promise.prototype.then);
  kept.isArray = A.isArray;
  kept.objectPrototype = O.prototype;
  kept.serializerSlots = [];
  for (const [path, name] of SERIALIZER_SLOTS) {
    const key = name === "@@iterator" ? global.Symbol.iterator : name;
    const [owner, prototype] = path.split(".");
    const holder = owner === "" ? global : prototype ? global[owner].prototype : global[owner];
    kept.array.push(kept.serializerSlots, O.freeze([holder, key, holder[key]]));
  }
  O.freeze(kept.serializerSlots);
  kept.replaced = replacedBuiltins(kept, uncurry(F.prototype.toString));
  return O.freeze(kept);
}

/** The kept functions that a page had replaced before they were kept. Wrong only when the page lies about that too. */
function replacedBuiltins(kept, sourceOf) {
  const { Object: O, Reflect: R } = globalThis;
  const replaced = [];
  const check = (name, value) => {
    let native;
    try {
      native = typeof value !== "function" || /\{\s*\[native code\]\s*\}\s*$/.test(sourceOf(value));
    } catch {
      native = false;
    }
    if (!native) kept.array.push(replaced, name);
  };
  const owners = [
    ["JSON", kept.JSON],
    ["Object", kept.Object],
    ["Array", kept.Array],
    ["Symbol", kept.Symbol],
    ["CSS", kept.CSS ?? {}],
    ["Array.prototype", kept.array],
    ["Element.prototype", kept.element],
    ["Document.prototype", kept.document],
  ];
  try {
    check("getComputedStyle", globalThis.getComputedStyle);
    for (const [owner, functions] of owners) {
      const isPrototype = owner.endsWith(".prototype");
      const original = isPrototype ? globalThis[owner.split(".")[0]]?.prototype : null;
      if (isPrototype && !original) continue;
      for (const name of R.ownKeys(functions)) {
        if (typeof name === "string") check(`${owner}.${name}`, original ? original[name] : functions[name]);
      }
    }
  } catch {
    kept.array.push(replaced, "(unknown)");
  }
  return O.freeze(replaced);
}

/**
 * The functions kept for this window, kept now if no script has run here before. A document without the bootstrap
 * gets no container for them: each script then keeps what it finds.
 */
export function builtins() {
  if (current) return current;
  const state = existingContainer();
  current = state?.[KEPT];
  if (current) return current;
  current = keep(globalThis);
  if (state) current.Object.defineProperty(state, KEPT, { value: current });
  return current;
}

/** What the bootstrap of another same-origin window kept there, if it ran. */
export function builtinsOf(view) {
  try {
    return view[CONTAINER_NAME]?.[KEPT] ?? null;
  } catch {
    return null;
  }
}

/** What `builtins()` answered in this call of the script. */
let current = null;

/** Whether Playwright's serializer would now read a function of the page's own rather than the platform's. */
function serializerReplaced(kept) {
  for (const [holder, key, value] of kept.serializerSlots) {
    const current = holder[key];
    if (current === value) continue;
    if (typeof current === "function" || !kept.array.includes(SERIALIZER_TESTS, key)) return true;
  }
  return false;
}

function isPlainData(value, kept) {
  if (typeof value !== "object" || value === null) return false;
  if (kept.isArray(value)) return true;
  const prototype = kept.Object.getPrototypeOf(value);
  return prototype === null || prototype === kept.objectPrototype;
}

/** Reads every value as it is, also where the page gave objects or arrays a `toJSON`. */
function ignoreToJson(key) {
  return this[key];
}

/**
 * The answer as the host should receive it: as it is, unless the page replaced what serializes it; then as JSON
 * text after `ENCODED_ANSWER_MARK`, which the host reads back to the same value. A string that starts with the mark
 * is encoded too, so that no answer is ever mistaken for another.
 */
export function encodedAnswer(value, kept) {
  const marked = typeof value === "string" && kept.string.indexOf(value, ENCODED_ANSWER_MARK) === 0;
  if (!marked && !(isPlainData(value, kept) && serializerReplaced(kept))) return value;
  return ENCODED_ANSWER_MARK + kept.JSON.stringify(value, ignoreToJson);
}

/** Says which built-ins the page had replaced before they could be kept, when that may be why a script failed. */
function explained(error, kept) {
  if (kept.replaced.length === 0) return error;
  const message = error instanceof Error ? error.message : String(error);
  const names = kept.array.join(kept.replaced, ", ");
  return new Error(`the page replaced built-ins before the runtime could keep them (${names}): ${message}`);
}

/** Keeps the built-ins in this window's container for every later script. The action bootstrap calls it first. */
export function keepBuiltins() {
  const state = containerObject();
  const kept = builtins();
  if (!state[KEPT]) kept.Object.defineProperty(state, KEPT, { value: kept });
}

/** Calls a script's entry with the kept functions, and returns its answer as the host should receive it. */
export function callEntry(kept, entry, receiver, args) {
  let answer;
  try {
    answer = kept.apply(entry, receiver, args);
  } catch (error) {
    throw explained(error, kept);
  }
  if (!(answer instanceof kept.Promise)) return encodedAnswer(answer, kept);
  return kept.then(
    answer,
    (value) => encodedAnswer(value, kept),
    (error) => {
      throw explained(error, kept);
    },
  );
}
