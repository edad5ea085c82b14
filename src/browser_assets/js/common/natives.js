// Calls of the methods that pages replace, made with the functions that the window had before its own scripts ran.
//
// `natives.map(list, fn)` is `list.map(fn)` as the platform defines it for an array. A receiver of another kind keeps
// its own method: a string's `includes`, a NodeList's `forEach`, a map's `forEach`. `natives.querySelectorAll(node,
// selector)` takes the method of the node's kind, and `natives.call(fn, receiver, ...args)` is `fn.call(receiver,
// ...args)`.

import { builtins } from "./builtins.js";

export const natives = builtins().natives;
