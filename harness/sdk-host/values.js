// JavaScript values to and from their bridge form: plain data as it is, bytes as slices of the frame's attachment,
// other objects as references, and what JSON cannot say in a marked wrapper.

import { types } from "node:util";
import vm from "node:vm";
import { badRequest } from "./errors.js";

export const MARKER = "$galvertineBridge";

/** The runtime refuses the first three; the marker would let a page's own data pass for a reference. */
const DROPPED_KEYS = new Set(["__proto__", "prototype", "constructor", MARKER]);

const wrapper = (kind, fields) => ({ [MARKER]: kind, ...fields });

/** Returns `{ json, attachment }`. Every object that is not plain data is handed out through `references`. */
export function encodeValue(root, references) {
  const slices = [];
  let offset = 0;

  function encodeBytes(bytes) {
    const slice = wrapper("attachment", { offset, length: bytes.length });
    slices.push(bytes);
    offset += bytes.length;
    return slice;
  }

  function encodeMembers(object) {
    const members = {};
    for (const key of Object.keys(object)) {
      if (!DROPPED_KEYS.has(key)) members[key] = encode(object[key]);
    }
    return members;
  }

  function encode(value) {
    if (value === null || typeof value === "string" || typeof value === "boolean") return value;
    if (typeof value === "number") {
      return Number.isFinite(value) ? value : wrapper("nonFiniteNumber", { value: String(value) });
    }
    if (value === undefined) return wrapper("undefined");
    if (typeof value === "bigint") return wrapper("bigint", { value: String(value) });
    if (Array.isArray(value)) return Array.from(value, encode);
    if (isPlainObject(value)) return encodeMembers(value);
    if (types.isUint8Array(value)) return encodeBytes(value);
    if (types.isDate(value)) return wrapper("date", { value: value.toISOString() });
    if (types.isRegExp(value)) return wrapper("regexp", { source: value.source, flags: value.flags });
    if (value instanceof Error)
      return wrapper("error", { name: value.name, message: value.message, stack: value.stack });
    return references.handOut(value);
  }

  const json = encode(root);
  return { json, attachment: Buffer.concat(slices) };
}

/**
 * The reply for an answer that is plain JSON already, such as a CDP command's, with its text: `{ json, text,
 * attachment }`. Nothing when the text holds a name that encodeValue would drop, which only a page can have put there.
 */
export function writtenAnswer(value) {
  if (typeof value !== "object" || value === null) return undefined;
  const text = JSON.stringify(value);
  if ([...DROPPED_KEYS].some((key) => text.includes(`"${key}"`))) return undefined;
  return { json: value, text, attachment: Buffer.alloc(0) };
}

function isPlainObject(value) {
  const prototype = Object.getPrototypeOf(value);
  return prototype === Object.prototype || prototype === null;
}

export function decodeValue(json, references, attachment) {
  if (json === null || typeof json !== "object") return json;
  const decode = (member) => decodeValue(member, references, attachment);
  if (Array.isArray(json)) return json.map(decode);
  if (MARKER in json) return decodeWrapper(json, references, attachment);
  return Object.fromEntries(Object.entries(json).map(([key, member]) => [key, decode(member)]));
}

function decodeWrapper(json, references, attachment) {
  switch (json[MARKER]) {
    case "reference":
      return references.resolve(json);
    case "function":
      return compileFunction(json.source);
    case "undefined":
      return undefined;
    case "bigint":
      return BigInt(json.value);
    case "nonFiniteNumber":
      return Number(json.value);
    case "attachment":
      if (!(json.offset + json.length <= attachment.length)) throw badRequest("slice outside the attachment");
      return attachment.subarray(json.offset, json.offset + json.length);
    case "date":
      return new Date(json.value);
    case "regexp":
      return new RegExp(json.source, json.flags);
    case "error":
      return Object.assign(new Error(json.message), { name: json.name, stack: json.stack });
    default:
      throw badRequest(`unknown wrapper ${JSON.stringify(json[MARKER])}`);
  }
}

const asExpression = (source) => `(${source.trimEnd().replace(/;$/, "")}\n)`;

function compileFunction(source) {
  const compiled = vm.runInThisContext(asExpression(source));
  if (typeof compiled !== "function") throw badRequest("the source of a function wrapper is not a function");
  return compiled;
}

/**
 * Playwright evaluates a script given as text but never calls the result. Returns a script that does call it when it
 * is a function. Only the page can tell: finding out here would run the script in Node.
 */
export function callableScript(source) {
  try {
    const callIfFunction = `(script) => (typeof script === "function" ? script(...$args) : script)`;
    return compileFunction(`(...$args) => (${callIfFunction})(${asExpression(source)})`);
  } catch (error) {
    if (error instanceof SyntaxError) return source; // Statements, which need no call.
    throw error;
  }
}
