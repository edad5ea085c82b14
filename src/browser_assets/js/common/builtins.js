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
  const define = (key) => {
    try {
      O.defineProperty(global, key, fixed);
    } catch {
      // A key that the page took first, or a frozen window: the other key still holds the container.
    }
  };
  define(S.for(CONTAINER_NAME));
  define(CONTAINER_NAME);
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

// Where no bootstrap ran, the page may have replaced the iterator of arrays too, so these loops count.

function ownValues(source, names) {
  const copy = globalThis.Object.create(null);
  for (let i = 0; i < names.length; i++) copy[names[i]] = source[names[i]];
  return globalThis.Object.freeze(copy);
}

function keepStatics(owner) {
  const { Object: O, Reflect: R } = globalThis;
  const descriptors = O.getOwnPropertyDescriptors(owner);
  const names = R.ownKeys(descriptors);
  const copy = O.create(null);
  for (let i = 0; i < names.length; i++) {
    if ("value" in descriptors[names[i]]) copy[names[i]] = descriptors[names[i]].value;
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
const ELEMENT_METHODS = ["querySelectorAll", "querySelector", "getAttribute", "hasAttribute", "closest", "matches"];
const DOCUMENT_METHODS = ["querySelectorAll", "querySelector"];
const FRAGMENT_METHODS = ["querySelectorAll", "querySelector"];

function keep(global) {
  const { Object: O, Array: A, Function: F, Reflect: R } = global;
  const statics = (name) => keepStatics(global[name]);
  const methods = (owner, names) => ownValues(global[owner]?.prototype ?? {}, names);

  const kept = O.create(null);
  kept.JSON = ownValues(global.JSON, ["parse", "stringify"]);
  kept.Object = statics("Object");
  kept.Array = statics("Array");
  kept.Symbol = statics("Symbol");
  kept.Reflect = statics("Reflect");
  kept.Promise = global.Promise;
  kept.Map = keepCollection(global.Map);
  kept.Set = keepCollection(global.Set);
  kept.WeakMap = keepCollection(global.WeakMap);
  kept.WeakSet = keepCollection(global.WeakSet);
  // A snippet's helpers also run in the SDK's process, which has no DOM.
  kept.CSS = global.CSS ? statics("CSS") : undefined;
  const { getComputedStyle } = global;
  kept.getComputedStyle = getComputedStyle ? R.apply(F.prototype.bind, getComputedStyle, [global]) : undefined;

  kept.methods = O.freeze({
    array: methods("Array", ARRAY_METHODS),
    string: methods("String", STRING_METHODS),
    element: methods("Element", ELEMENT_METHODS),
    document: methods("Document", DOCUMENT_METHODS),
    fragment: methods("DocumentFragment", FRAGMENT_METHODS),
    window: ownValues(global, ["getComputedStyle"]),
  });
  kept.apply = R.apply;
  kept.then = global.Promise.prototype.then;
  kept.isArray = A.isArray;
  kept.objectPrototype = O.prototype;
  kept.serializerSlots = serializerSlots(global);
  kept.toString = F.prototype.toString;
  kept.natives = nativeCalls(kept);
  return O.freeze(kept);
}

function serializerSlots(global) {
  const slots = [];
  for (let i = 0; i < SERIALIZER_SLOTS.length; i++) {
    const path = SERIALIZER_SLOTS[i][0];
    const name = SERIALIZER_SLOTS[i][1];
    const key = name === "@@iterator" ? global.Symbol.iterator : name;
    const dot = path.indexOf(".");
    const holder = path === "" ? global : dot < 0 ? global[path] : global[path.slice(0, dot)].prototype;
    slots[slots.length] = global.Object.freeze([holder, key, holder[key]]);
  }
  return global.Object.freeze(slots);
}

/**
 * Calls of the methods that pages replace, made with the kept functions: see natives.js. They are made once, when the
 * built-ins are kept.
 */
function nativeCalls(kept) {
  const { apply, isArray, methods } = kept;
  const arrayMethod = (name) => {
    const array = methods.array[name];
    const string = methods.string[name];
    return (receiver, ...args) => {
      if (isArray(receiver)) return apply(array, receiver, args);
      if (string && typeof receiver === "string") return apply(string, receiver, args);
      return apply(receiver[name], receiver, args);
    };
  };
  // A node's method of `name`, from the prototype of its kind: element, document, or shadow root and fragment.
  const nodeMethod = (name) => {
    const byKind = [methods.element[name], methods.document[name], methods.fragment[name]];
    return (node, ...args) => {
      const kind = node?.nodeType;
      const method = kind === 1 ? byKind[0] : kind === 9 ? byKind[1] : kind === 11 ? byKind[2] : undefined;
      return apply(method ?? node[name], node, args);
    };
  };

  const calls = globalThis.Object.create(null);
  for (let i = 0; i < ARRAY_METHODS.length; i++) calls[ARRAY_METHODS[i]] = arrayMethod(ARRAY_METHODS[i]);
  for (let i = 0; i < ELEMENT_METHODS.length; i++) calls[ELEMENT_METHODS[i]] = nodeMethod(ELEMENT_METHODS[i]);
  calls.call = (fn, receiver, ...args) => apply(fn, receiver, args);
  calls.apply = apply;
  return globalThis.Object.freeze(calls);
}

/** The kept functions that a page had replaced before they were kept. Wrong only when the page lies about that too. */
function replacedBuiltins(kept) {
  const { toString } = kept;
  const { Object: O, Reflect: R } = globalThis;
  const replaced = [];
  const check = (name, value) => {
    let native;
    try {
      native = typeof value !== "function" || /\{\s*\[native code\]\s*\}\s*$/.test(R.apply(toString, value, []));
    } catch {
      native = false;
    }
    if (!native) replaced[replaced.length] = name;
  };
  const owners = [
    ["JSON", kept.JSON],
    ["Object", kept.Object],
    ["Array", kept.Array],
    ["Symbol", kept.Symbol],
    ["CSS", kept.CSS ?? {}],
    ["Array.prototype", kept.methods.array],
    ["Element.prototype", kept.methods.element],
    ["Document.prototype", kept.methods.document],
  ];
  try {
    check("getComputedStyle", kept.methods.window.getComputedStyle);
    for (let i = 0; i < owners.length; i++) {
      const functions = owners[i][1];
      const names = R.ownKeys(functions);
      for (let j = 0; j < names.length; j++) {
        if (typeof names[j] === "string") check(`${owners[i][0]}.${names[j]}`, functions[names[j]]);
      }
    }
  } catch {
    replaced[replaced.length] = "(unknown)";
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
  const slots = kept.serializerSlots;
  for (let i = 0; i < slots.length; i++) {
    const key = slots[i][1];
    const now = slots[i][0][key];
    if (
      now !== slots[i][2] &&
      (typeof now === "function" || kept.apply(kept.methods.array.indexOf, SERIALIZER_TESTS, [key]) < 0)
    ) {
      return true;
    }
  }
  return false;
}

function isPlainData(value, kept) {
  if (typeof value !== "object" || value === null) return false;
  if (kept.isArray(value)) return true;
  const prototype = kept.Object.getPrototypeOf(value);
  return prototype === null || prototype === kept.objectPrototype;
}

/** What stops the encoding of an answer that is not plain data, such as one that holds elements for a handle. */
const NOT_DATA = {};

/**
 * The answer as the host should receive it: as it is, unless the page replaced what serializes it; then as JSON
 * text after `ENCODED_ANSWER_MARK`, which the host reads back to the same value. A string that starts with the mark
 * is encoded too, so that no answer is ever mistaken for another. An answer that holds more than plain data stays as
 * it is: it is one that the host keeps as a handle.
 */
export function encodedAnswer(value, kept) {
  const marked =
    typeof value === "string" && kept.apply(kept.methods.string.indexOf, value, [ENCODED_ANSWER_MARK]) === 0;
  if (!marked && !(isPlainData(value, kept) && serializerReplaced(kept))) return value;
  // Every value is read as it is, also where the page gave objects or arrays a `toJSON`.
  function asData(key) {
    const member = this[key];
    if (typeof member === "object" && member !== null && !isPlainData(member, kept)) throw NOT_DATA;
    return member;
  }
  try {
    return ENCODED_ANSWER_MARK + kept.JSON.stringify(value, asData);
  } catch (error) {
    if (error === NOT_DATA) return value;
    throw error;
  }
}

/** Says which built-ins the page had replaced before they could be kept, when that may be why a script failed. */
function explained(error, kept) {
  const replaced = replacedBuiltins(kept);
  if (replaced.length === 0) return error;
  const message = error instanceof Error ? error.message : String(error);
  const names = kept.apply(kept.methods.array.join, replaced, [", "]);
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
  const encoded = (value) => encodedAnswer(value, kept);
  const failed = (error) => {
    throw explained(error, kept);
  };
  return kept.apply(kept.then, answer, [encoded, failed]);
}
