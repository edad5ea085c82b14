// Calls of the methods that pages replace, made with the functions that the window had before its own scripts ran.
//
// `natives.name(receiver, ...args)` is `receiver.name(...args)` for every method of the built-in prototypes that
// builtins.js keeps: `natives.map(list, fn)`, `natives.trim(text)`, `natives.test(pattern, text)`,
// `natives.replace(text, pattern, replacement)`, `natives.toString(number, 16)`. A receiver of another kind keeps its
// own method: a NodeList's `forEach`, a map's `forEach`, an object's own `find`. `natives.querySelectorAll(node,
// selector)` takes the method of the node's kind, `natives.getRootNode(node)` that of nodes,
// `natives.composedPath(event)` that of events, and `natives.call(fn, receiver, ...args)` is `fn.call(receiver,
// ...args)`.

import { builtins } from "./builtins.js";

export const natives = builtins().natives;
