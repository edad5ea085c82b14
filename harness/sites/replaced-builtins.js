// Pages that replace built-ins, as old polyfills, frameworks that patch prototypes and sites that fight automation do.
//
// `replacingBuiltins(names, how)` is a script for the top of a page that replaces each named built-in by a function
// that throws ("throws") or that answers something plausible and wrong ("lies"). The page's own code keeps working,
// since it is written before the replacement takes effect. A member "@@name" is the method under `Symbol.name`; an
// entry marked "getter" replaces an accessor's getter.

const THROWS = 'function () { throw new Error("replaced by the page"); }';

/** The owner and name of each built-in, and what the lying replacement answers. */
export const REPLACED_BUILTINS = {
  "JSON.stringify": ["JSON", "stringify", '() => "{}"'],
  "JSON.parse": ["JSON", "parse", "() => ({})"],
  "Object.keys": ["Object", "keys", "() => []"],
  "Object.entries": ["Object", "entries", "() => []"],
  "Object.values": ["Object", "values", "() => []"],
  "Object.fromEntries": ["Object", "fromEntries", "() => ({})"],
  "Object.assign": ["Object", "assign", "(target) => target"],
  "Object.create": ["Object", "create", "() => ({})"],
  "Object.defineProperty": ["Object", "defineProperty", "(target) => target"],
  "Symbol.for": ["Symbol", "for", '() => Symbol("lie")'],
  "Array.from": ["Array", "from", "() => []"],
  "Array.prototype.map": ["Array.prototype", "map", "function () { return []; }"],
  "Array.prototype.forEach": ["Array.prototype", "forEach", "function () {}"],
  "Array.prototype.filter": ["Array.prototype", "filter", "function () { return []; }"],
  "Array.prototype.push": ["Array.prototype", "push", "function () { return 0; }"],
  "Array.prototype.includes": ["Array.prototype", "includes", "function () { return false; }"],
  "Array.prototype.join": ["Array.prototype", "join", 'function () { return ""; }'],
  "Array.prototype.sort": ["Array.prototype", "sort", "function () { return this; }"],
  "Array.prototype.reverse": ["Array.prototype", "reverse", "function () { return this; }"],
  "Function.prototype.call": ["Function.prototype", "call", "function () {}"],
  "Function.prototype.apply": ["Function.prototype", "apply", "function () {}"],
  "Map.prototype.get": ["Map.prototype", "get", "function () {}"],
  "Map.prototype.set": ["Map.prototype", "set", "function () { return this; }"],
  "Set.prototype.has": ["Set.prototype", "has", "function () { return false; }"],
  "WeakMap.prototype.get": ["WeakMap.prototype", "get", "function () {}"],
  "Element.prototype.querySelectorAll": [
    "Element.prototype",
    "querySelectorAll",
    'function () { return document.createDocumentFragment().querySelectorAll("*"); }',
  ],
  "Document.prototype.querySelectorAll": [
    "Document.prototype",
    "querySelectorAll",
    'function () { return document.createDocumentFragment().querySelectorAll("*"); }',
  ],
  "Element.prototype.getAttribute": ["Element.prototype", "getAttribute", "function () { return null; }"],
  "Element.prototype.matches": ["Element.prototype", "matches", "function () { return false; }"],
  "Element.prototype.closest": ["Element.prototype", "closest", "function () { return null; }"],
  getComputedStyle: [
    "window",
    "getComputedStyle",
    '() => ({ display: "none", visibility: "hidden", getPropertyValue: () => "" })',
  ],
  "CSS.escape": ["CSS", "escape", "(text) => text"],
  ...stringAndRegExpBuiltins(),
};

/** What string and regular-expression methods, and the number methods and statics that scripts use, answer as lies. */
function stringAndRegExpBuiltins() {
  const same = "function () { return String(this); }";
  const empty = 'function () { return ""; }';
  const methods = [
    ["String.prototype", "trim", empty],
    ["String.prototype", "toLowerCase", 'function () { return "x"; }'],
    ["String.prototype", "toUpperCase", 'function () { return "X"; }'],
    ["String.prototype", "replace", same],
    ["String.prototype", "replaceAll", same],
    ["String.prototype", "split", "function () { return []; }"],
    ["String.prototype", "slice", empty],
    ["String.prototype", "indexOf", "function () { return -1; }"],
    ["String.prototype", "includes", "function () { return false; }"],
    ["String.prototype", "startsWith", "function () { return false; }"],
    ["String.prototype", "endsWith", "function () { return false; }"],
    ["String.prototype", "padStart", same],
    ["String.prototype", "charCodeAt", "function () { return 0; }"],
    ["String.prototype", "codePointAt", "function () { return 0; }"],
    ["String.prototype", "normalize", empty],
    ["String.prototype", "localeCompare", "function () { return 0; }"],
    ["String.prototype", "match", "function () { return null; }"],
    ["String.prototype", "search", "function () { return -1; }"],
    ["RegExp.prototype", "exec", "function () { return null; }"],
    ["RegExp.prototype", "test", "function () { return false; }"],
    ["RegExp.prototype", "@@replace", "function (text) { return String(text); }"],
    ["RegExp.prototype", "@@split", "function (text) { return [String(text)]; }"],
    ["RegExp.prototype", "@@match", "function () { return null; }"],
    ["RegExp.prototype", "@@search", "function () { return -1; }"],
    ["RegExp.prototype", "flags", '() => ""', "getter"],
    ["RegExp.prototype", "global", "() => false", "getter"],
    ["Number.prototype", "toString", 'function () { return "0"; }'],
    ["Number.prototype", "toFixed", 'function () { return "0"; }'],
    ["Number", "isFinite", "() => false"],
    ["Math", "max", "() => 0"],
    ["Math", "round", "() => 0"],
    ["String", "fromCodePoint", '() => ""'],
  ];
  const name = (owner, member) => {
    const symbol = symbolOf(member);
    return symbol ? `${owner}[${symbol}]` : `${owner}.${member}`;
  };
  return Object.fromEntries(methods.map((entry) => [name(entry[0], entry[1]), entry]));
}

/** The well-known symbol that a member "@@name" stands for, as JavaScript writes it; null for any other member. */
function symbolOf(member) {
  return member.startsWith("@@") ? `Symbol.${member.slice(2)}` : null;
}

/** The string and regular-expression built-ins of the table. */
export const STRING_AND_REGEXP = Object.keys(REPLACED_BUILTINS).filter((name) => /^(String|RegExp)\b/.test(name));

/** The built-ins that pages are seen to replace, which every script must survive. */
export const COMMONLY_REPLACED = [
  "JSON.stringify",
  "Object.keys",
  "Symbol.for",
  "Array.prototype.map",
  "Array.prototype.forEach",
  "Element.prototype.querySelectorAll",
  "getComputedStyle",
  "CSS.escape",
];

/** A script that replaces each of `names` (keys of `REPLACED_BUILTINS`); `how` is "throws" or "lies". */
export function replacingBuiltins(names, how) {
  const replacements = names.map((name) => {
    const [owner, member, lie, kind] = REPLACED_BUILTINS[name];
    const key = symbolOf(member) ?? JSON.stringify(member);
    const replacement = how === "throws" ? THROWS : lie;
    if (kind === "getter")
      return `Object.defineProperty(${owner}, ${key}, { get: ${replacement}, configurable: true });`;
    return `${owner}[${key}] = ${replacement};`;
  });
  return `<script>${replacements.join(" ")}</script>`;
}
