// The platform functions that page scripts call, as they were when the first of them ran in this window.
//
// A page may replace any built-in, by accident (an old polyfill, a framework that patches prototypes) or to fight
// automation. The action bootstrap runs before the page's own scripts in every document, and its first call keeps
// the originals in the container object; every later script calls those. In a document where no bootstrap ran, the
// first script keeps what it finds, and an error that it meets then names what the page had replaced.
//
// What is kept, and so what a page's replacement does not reach:
// - The globals that scripts name: every joined script declares `JSON`, `Object`, `Array`, `Symbol`, `Reflect`,
//   `Math`, `CSS`, the constructors `Number`, `String`, `Boolean`, `Date`, `RegExp`, `Error`, `Function`, `Proxy` and
//   `Promise`, the collections `Map`, `Set`, `WeakMap` and `WeakSet`, and the functions `parseInt`, `parseFloat`,
//   `isFinite`, `isNaN`, `encodeURIComponent`, `decodeURIComponent` and `getComputedStyle` from `builtins()` before its
//   modules (see cmake/join-script.js). Their statics are copies (`Object.keys`, `Math.max`, `Number.isFinite`,
//   `String.fromCodePoint`), and the collections are subclasses whose methods are the originals.
// - Every method of the prototypes of `Object`, `Function`, `Array`, `String`, `RegExp`, `Number`, `Boolean`,
//   `Symbol`, `BigInt`, `Date`, `Promise` and `Error`. A method is looked up on its receiver when it is called, so
//   scripts call each one as `natives.name(receiver, ...args)` (natives.js), and ESLint refuses a direct call of any
//   method of that name. The call takes the kept method when the receiver is a primitive of one of those kinds, an
//   array, or an object whose prototype is one of those prototypes and that has no method of that name of its own,
//   and the receiver's own otherwise.
// - What the platform's own methods look up in turn: `test` runs the kept `exec`; a regular expression given to a
//   string method (`replace`, `split`, `match`, ...) has `exec`, `constructor`, the methods under `Symbol.replace`
//   and the like and the accessors of `RegExp.prototype` looked up on it, so where the page replaced one of them, the
//   expression takes a prototype that holds the originals. The methods are compared at every such call, the
//   accessors once in each call of a script.
// - The node methods `querySelectorAll`, `querySelector`, `getAttribute`, `hasAttribute`, `closest` and `matches`, by
//   the node's kind, `getRootNode` of every node, the event method `composedPath`, the event target methods
//   `addEventListener`, `removeEventListener` and `dispatchEvent`, and `getComputedStyle`.
// - The constructor `PointerEvent` and the accessors `offsetX` and `offsetY` of mouse events, with which page scripts
//   ask the browser where it places a point within a frame (`builtins().PointerEvent`, `builtins().accessors`).
//
// Not covered: what the language looks up for syntax (iteration in `for ... of`, spread and destructuring, `await` of a
// promise whose `then` the page replaced, conversions of objects to text) and other DOM methods and accessors, some of
// which the geometry cloak of the action bootstrap covers while a scan runs. Playwright's own page helper needs the
// array iterator, `Function.prototype.bind`, `Object.is`, `Array.isArray` and the window's `eval` to run a script at
// all, which is the SDK's side.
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

/** The classes whose prototypes hold the methods that scripts call on values: every method of each is kept. */
const PROTOTYPE_OWNERS = [
  "Object",
  "Function",
  "Array",
  "String",
  "RegExp",
  "Number",
  "Boolean",
  "Symbol",
  "BigInt",
  "Date",
  "Promise",
  "Error",
];
/** The globals that scripts call or construct, kept with their statics. */
const CONSTRUCTORS = ["Number", "String", "Boolean", "Date", "RegExp", "Error", "Function", "Proxy", "Promise"];
/** The global functions that scripts call. */
const GLOBAL_FUNCTIONS = ["parseInt", "parseFloat", "isFinite", "isNaN", "encodeURIComponent", "decodeURIComponent"];
const ELEMENT_METHODS = ["querySelectorAll", "querySelector", "getAttribute", "hasAttribute", "closest", "matches"];
const DOCUMENT_METHODS = ["querySelectorAll", "querySelector"];
const FRAGMENT_METHODS = ["querySelectorAll", "querySelector"];
const NODE_METHODS = ["getRootNode"];
const EVENT_METHODS = ["composedPath"];
/** Listeners of the runtime's own, which the page's record of its listeners does not count, and the events it sends. */
const TARGET_METHODS = ["addEventListener", "removeEventListener", "dispatchEvent"];
/** Where a mouse event lies within its target, which the runtime reads of the events that it sends. */
const MOUSE_EVENT_ACCESSORS = ["offsetX", "offsetY"];

/**
 * A function that calls or constructs `Native` and carries copies of its statics, so that a page that replaces
 * `Number.isFinite` or `String.fromCodePoint` changes none. Its `prototype` is the native one, for `instanceof`.
 */
function keepConstructor(Native) {
  const { Object: O, Reflect: R } = globalThis;
  const { apply, construct } = R;
  const Kept = function (...args) {
    return new.target ? construct(Native, args, new.target) : apply(Native, undefined, args);
  };
  const descriptors = O.getOwnPropertyDescriptors(Native);
  const names = R.ownKeys(descriptors);
  for (let i = 0; i < names.length; i++) {
    const name = names[i];
    if (name !== "prototype" && name !== "length" && name !== "name" && "value" in descriptors[name]) {
      O.defineProperty(Kept, name, { value: descriptors[name].value });
    }
  }
  O.defineProperty(Kept, "name", { value: Native.name });
  O.defineProperty(Kept, "prototype", { value: Native.prototype, writable: false });
  return O.freeze(Kept);
}

/**
 * A subclass of `RegExp` whose prototype holds the originals of every method and accessor, and which is its own
 * species, so that what `String.prototype.replace` or `split` look up on such an expression is the platform's.
 */
function keepRegExp(Native) {
  const { Object: O, Symbol: S } = globalThis;
  const Kept = keepCollection(Native);
  O.defineProperty(Kept, S.species, { get: () => Kept });
  return Kept;
}

/**
 * Whether what the platform's string methods look up on a regular expression is the original, as it is unless the page
 * replaced it: `exec`, `constructor` and the methods under `Symbol.match`, `matchAll`, `replace`, `search` and `split`
 * at every call of `intact`; every accessor of `RegExp.prototype` and the species of `RegExp`, whose comparison costs
 * a hundred times as much, once in each call of a script, at the first `intact` after `renew`.
 */
function regExpProtocol(global) {
  const { Object: O, Reflect: R, Symbol: S } = global;
  const prototype = global.RegExp.prototype;
  const lookupGetter = O.prototype.__lookupGetter__;
  const { exec, constructor } = prototype;
  const { match: MATCH, matchAll: MATCH_ALL, replace: REPLACE, search: SEARCH, split: SPLIT } = S;
  const match = prototype[MATCH];
  const matchAll = prototype[MATCH_ALL];
  const replace = prototype[REPLACE];
  const search = prototype[SEARCH];
  const split = prototype[SPLIT];
  const methodsIntact = () =>
    prototype.exec === exec &&
    prototype.constructor === constructor &&
    prototype[MATCH] === match &&
    prototype[MATCH_ALL] === matchAll &&
    prototype[REPLACE] === replace &&
    prototype[SEARCH] === search &&
    prototype[SPLIT] === split;

  const descriptors = O.getOwnPropertyDescriptors(prototype);
  const names = R.ownKeys(descriptors);
  const getters = [[global.RegExp, S.species, O.getOwnPropertyDescriptor(global.RegExp, S.species)?.get]];
  for (let i = 0; i < names.length; i++) {
    const { get } = descriptors[names[i]];
    if (get) getters[getters.length] = [prototype, names[i], get];
  }
  const { apply } = R;
  const accessorsIntact = () => {
    for (let i = 0; i < getters.length; i++) {
      if (apply(lookupGetter, getters[i][0], [getters[i][1]]) !== getters[i][2]) return false;
    }
    return true;
  };
  let accessors;
  return O.freeze({
    intact() {
      try {
        if (!methodsIntact()) return false;
        accessors ??= accessorsIntact();
        return accessors;
      } catch {
        return false;
      }
    },
    renew() {
      accessors = undefined;
    },
  });
}

function keep(global) {
  const { Object: O, Array: A, Function: F, Reflect: R } = global;
  const statics = (name) => keepStatics(global[name]);
  const methods = (owner, names) => ownValues(global[owner]?.prototype ?? {}, names);
  const getters = (owner, names) => {
    const prototype = global[owner]?.prototype ?? {};
    const copy = O.create(null);
    for (let i = 0; i < names.length; i++) copy[names[i]] = O.getOwnPropertyDescriptor(prototype, names[i])?.get;
    return O.freeze(copy);
  };

  const kept = O.create(null);
  kept.JSON = ownValues(global.JSON, ["parse", "stringify"]);
  kept.Object = statics("Object");
  kept.Array = statics("Array");
  kept.Symbol = statics("Symbol");
  kept.Reflect = statics("Reflect");
  kept.Math = statics("Math");
  for (let i = 0; i < CONSTRUCTORS.length; i++) kept[CONSTRUCTORS[i]] = keepConstructor(global[CONSTRUCTORS[i]]);
  for (let i = 0; i < GLOBAL_FUNCTIONS.length; i++) kept[GLOBAL_FUNCTIONS[i]] = global[GLOBAL_FUNCTIONS[i]];
  kept.Map = keepCollection(global.Map);
  kept.Set = keepCollection(global.Set);
  kept.WeakMap = keepCollection(global.WeakMap);
  kept.WeakSet = keepCollection(global.WeakSet);
  // A snippet's helpers also run in the SDK's process, which has no DOM.
  kept.CSS = global.CSS ? statics("CSS") : undefined;
  const { getComputedStyle } = global;
  kept.getComputedStyle = getComputedStyle ? R.apply(F.prototype.bind, getComputedStyle, [global]) : undefined;
  kept.PointerEvent = global.PointerEvent ? keepConstructor(global.PointerEvent) : undefined;

  kept.prototypes = O.create(null);
  for (let i = 0; i < PROTOTYPE_OWNERS.length; i++) {
    kept.prototypes[PROTOTYPE_OWNERS[i]] = keepStatics(global[PROTOTYPE_OWNERS[i]].prototype);
  }
  O.freeze(kept.prototypes);
  kept.KeptRegExp = keepRegExp(global.RegExp);
  kept.regExpProtocol = regExpProtocol(global);
  kept.methods = O.freeze({
    array: kept.prototypes.Array,
    string: kept.prototypes.String,
    element: methods("Element", ELEMENT_METHODS),
    document: methods("Document", DOCUMENT_METHODS),
    fragment: methods("DocumentFragment", FRAGMENT_METHODS),
    node: methods("Node", NODE_METHODS),
    event: methods("Event", EVENT_METHODS),
    target: methods("EventTarget", TARGET_METHODS),
    window: ownValues(global, ["getComputedStyle"]),
  });
  kept.accessors = O.freeze({ mouseEvent: getters("MouseEvent", MOUSE_EVENT_ACCESSORS) });
  kept.apply = R.apply;
  kept.then = kept.prototypes.Promise.then;
  kept.isArray = A.isArray;
  kept.objectPrototype = O.prototype;
  kept.serializerSlots = serializerSlots(global, kept);
  kept.toString = F.prototype.toString;
  kept.natives = nativeCalls(kept);
  return O.freeze(kept);
}

function serializerSlots(global, kept) {
  const slots = [];
  for (let i = 0; i < SERIALIZER_SLOTS.length; i++) {
    const path = SERIALIZER_SLOTS[i][0];
    const name = SERIALIZER_SLOTS[i][1];
    const key = name === "@@iterator" ? global.Symbol.iterator : name;
    const dot = kept.apply(kept.methods.string.indexOf, path, ["."]);
    const owner = dot < 0 ? path : kept.apply(kept.methods.string.slice, path, [0, dot]);
    const holder = path === "" ? global : dot < 0 ? global[owner] : global[owner].prototype;
    slots[slots.length] = global.Object.freeze([holder, key, holder[key]]);
  }
  return global.Object.freeze(slots);
}

/**
 * Calls of the methods that pages replace, made with the kept functions: see natives.js. They are made once, when the
 * built-ins are kept, one for each name of a method of a kept prototype and of the node methods.
 */
function nativeCalls(kept) {
  const { apply, isArray, methods, prototypes, regExpProtocol } = kept;
  const { Object: O, Reflect: R } = globalThis;
  const { getPrototypeOf, setPrototypeOf } = R;
  const byPrototype = new kept.Map();
  for (let i = 0; i < PROTOTYPE_OWNERS.length; i++) {
    byPrototype.set(globalThis[PROTOTYPE_OWNERS[i]].prototype, prototypes[PROTOTYPE_OWNERS[i]]);
  }
  // `test` as the platform's own does it with the original `exec`, which it would otherwise look up on the expression.
  const { exec } = prototypes.RegExp;
  const regExpMethods = O.freeze({ ...prototypes.RegExp, test: testWith(exec, apply) });
  const regExpPrototype = globalThis.RegExp.prototype;
  const keptRegExpPrototype = kept.KeptRegExp.prototype;
  byPrototype.set(regExpPrototype, regExpMethods);
  byPrototype.set(keptRegExpPrototype, regExpMethods);
  const byType = O.freeze({
    __proto__: null,
    string: prototypes.String,
    number: prototypes.Number,
    boolean: prototypes.Boolean,
    symbol: prototypes.Symbol,
    bigint: prototypes.BigInt,
  });
  const objectMethods = prototypes.Object;
  const { hasOwn } = kept.Object;

  // A regular expression given to a string method has its methods looked up on itself; where the page replaced one of
  // them, the expression takes the kept ones, for good.
  const ownRegExp = (argument) => {
    if (typeof argument === "object" && argument !== null && getPrototypeOf(argument) === regExpPrototype) {
      if (!regExpProtocol.intact()) setPrototypeOf(argument, keptRegExpPrototype);
    }
  };
  // The kept method for a value whose prototype is a built-in one and that has no method of that name of its own;
  // undefined for any other value.
  const keptMethod = (receiver, name) => {
    const type = typeof receiver;
    let own;
    if (type !== "object" && type !== "function") own = byType[type];
    else if (receiver !== null && !hasOwn(receiver, name)) own = byPrototype.get(getPrototypeOf(receiver));
    return own === undefined ? undefined : (own[name] ?? objectMethods[name]);
  };
  const nativeMethod = (name) => {
    const array = prototypes.Array[name];
    const string = prototypes.String[name];
    const regExp = prototypes.RegExp[name] === undefined ? undefined : regExpMethods[name];
    return (receiver, ...args) => {
      if (array !== undefined && isArray(receiver)) return apply(array, receiver, args);
      if (string !== undefined && typeof receiver === "string") {
        ownRegExp(args[0]);
        return apply(string, receiver, args);
      }
      if (regExp !== undefined && typeof receiver === "object" && receiver !== null) {
        const prototype = getPrototypeOf(receiver);
        if (prototype === regExpPrototype || prototype === keptRegExpPrototype) return apply(regExp, receiver, args);
      }
      return apply(keptMethod(receiver, name) ?? receiver[name], receiver, args);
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

  const calls = O.create(null);
  for (let i = 0; i < PROTOTYPE_OWNERS.length; i++) {
    const owner = prototypes[PROTOTYPE_OWNERS[i]];
    const names = R.ownKeys(owner);
    for (let j = 0; j < names.length; j++) {
      const name = names[j];
      if (typeof name === "string" && typeof owner[name] === "function" && !(name in calls)) {
        calls[name] = nativeMethod(name);
      }
    }
  }
  for (let i = 0; i < ELEMENT_METHODS.length; i++) calls[ELEMENT_METHODS[i]] = nodeMethod(ELEMENT_METHODS[i]);
  // The method of one prototype, the page's own where that prototype has none.
  const ownedMethod = (owned, name) => {
    const method = owned[name];
    return (receiver, ...args) => apply(method ?? receiver[name], receiver, args);
  };
  for (let i = 0; i < NODE_METHODS.length; i++) calls[NODE_METHODS[i]] = ownedMethod(methods.node, NODE_METHODS[i]);
  for (let i = 0; i < EVENT_METHODS.length; i++) calls[EVENT_METHODS[i]] = ownedMethod(methods.event, EVENT_METHODS[i]);
  for (let i = 0; i < TARGET_METHODS.length; i++) {
    calls[TARGET_METHODS[i]] = ownedMethod(methods.target, TARGET_METHODS[i]);
  }
  calls.call = (fn, receiver, ...args) => apply(fn, receiver, args);
  calls.apply = apply;
  return O.freeze(calls);
}

function testWith(exec, apply) {
  return function test(text) {
    return apply(exec, this, [text]) !== null;
  };
}

const NATIVE_SOURCE = /\{\s*\[native code\]\s*\}\s*$/;

/** The kept functions that a page had replaced before they were kept. Wrong only when the page lies about that too. */
function replacedBuiltins(kept) {
  const { toString } = kept;
  const { Object: O, Reflect: R } = globalThis;
  const replaced = [];
  const check = (name, value) => {
    let native;
    try {
      const source = typeof value === "function" ? R.apply(toString, value, []) : null;
      native = source === null || R.apply(kept.prototypes.RegExp.exec, NATIVE_SOURCE, [source]) !== null;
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
    ["Math", kept.Math],
    ["Element.prototype", kept.methods.element],
    ["Document.prototype", kept.methods.document],
  ];
  for (let i = 0; i < PROTOTYPE_OWNERS.length; i++) {
    owners[owners.length] = [`${PROTOTYPE_OWNERS[i]}.prototype`, kept.prototypes[PROTOTYPE_OWNERS[i]]];
  }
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
  if (!current) {
    current = keep(globalThis);
    if (state) current.Object.defineProperty(state, KEPT, { value: current });
  }
  current.regExpProtocol.renew();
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
