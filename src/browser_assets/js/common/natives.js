// Calls of the methods that pages replace, made with the functions that the window had before its own scripts ran.
//
// `natives.map(list, fn)` is `list.map(fn)` as the platform defines it for an array. A receiver of another kind keeps
// its own method: a string's `includes`, a NodeList's `forEach`, a map's `forEach`.

import { builtins } from "./builtins.js";

const kept = builtins();
const { apply, isArray, methods } = kept;

function arrayMethod(name) {
  const array = methods.array[name];
  const string = methods.string[name];
  return (receiver, ...args) => {
    if (isArray(receiver)) return apply(array, receiver, args);
    if (string && typeof receiver === "string") return apply(string, receiver, args);
    return apply(receiver[name], receiver, args);
  };
}

/** A node's method of `name`, from the prototype of its kind: element, document, or shadow root and fragment. */
function nodeMethod(name) {
  const byKind = [methods.element[name], methods.document[name], methods.fragment[name]];
  return (node, ...args) => {
    const kind = node?.nodeType;
    const method = kind === 1 ? byKind[0] : kind === 9 ? byKind[1] : kind === 11 ? byKind[2] : undefined;
    return apply(method ?? node[name], node, args);
  };
}

export const natives = Object.create(null);
// Counted loops: the page may have replaced the iterator of arrays too.
const arrayNames = Reflect.ownKeys(methods.array);
for (let i = 0; i < arrayNames.length; i++) natives[arrayNames[i]] = arrayMethod(arrayNames[i]);
const nodeNames = Reflect.ownKeys(methods.element);
for (let i = 0; i < nodeNames.length; i++) natives[nodeNames[i]] ??= nodeMethod(nodeNames[i]);
/** `fn.call(receiver, ...args)`, whatever the page did to `Function.prototype.call`. */
natives.call = (fn, receiver, ...args) => apply(fn, receiver, args);
/** `fn.apply(receiver, args)`. */
natives.apply = apply;
Object.freeze(natives);
