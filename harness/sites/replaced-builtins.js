// Pages that replace built-ins, as old polyfills, frameworks that patch prototypes and sites that fight automation do.
//
// `replacingBuiltins(names, how)` is a script for the top of a page that replaces each named built-in by a function
// that throws ("throws") or that answers something plausible and wrong ("lies"). The page's own code keeps working,
// since it is written before the replacement takes effect.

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
};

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
    const [owner, member, lie] = REPLACED_BUILTINS[name];
    return `${owner}[${JSON.stringify(member)}] = ${how === "throws" ? THROWS : lie};`;
  });
  return `<script>${replacements.join(" ")}</script>`;
}
