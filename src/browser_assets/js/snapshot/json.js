// JSON text and its size in UTF-8.

import { natives } from "../common/natives.js";

function ignoreToJson(key) {
  return this[key];
}

export function toJson(value) {
  // Some libraries give every array a `toJSON` that answers a string.
  return "toJSON" in [] ? JSON.stringify(value, ignoreToJson) : JSON.stringify(value);
}

/** Of a text without lone surrogates, such as any JSON text. */
export function utf8Bytes(text) {
  let bytes = text.length;
  for (let i = natives.search(text, /[\u0080-\uffff]/); i >= 0 && i < text.length; i++) {
    const unit = natives.charCodeAt(text, i);
    if (unit >= 0x80) bytes += unit < 0x800 || (unit >= 0xd800 && unit < 0xe000) ? 1 : 2;
  }
  return bytes;
}

export const jsonBytes = (value) => utf8Bytes(toJson(value));

const TYPICAL_SCALAR_BYTES = 5;

/**
 * Near `jsonBytes` at a fraction of its cost: it looks at no character and formats no number. Like JSON, it leaves out
 * members that are undefined.
 */
export function roughJsonBytes(value) {
  if (typeof value === "string") return value.length + 2;
  if (typeof value !== "object" || value === null) return TYPICAL_SCALAR_BYTES;
  return objectBytes(value);
}

// Every record of a snapshot is looked through, and most of what it holds is a string or a number: those are counted
// in place, without a call of their own.
const memberBytesOf = (member) =>
  typeof member === "string"
    ? member.length + 2
    : typeof member !== "object" || member === null
      ? TYPICAL_SCALAR_BYTES
      : objectBytes(member);

function objectBytes(value) {
  let bytes = 1;
  if (Array.isArray(value)) for (let index = 0; index < value.length; index++) bytes += memberBytesOf(value[index]) + 1;
  else
    for (const name in value) {
      const member = value[name];
      if (member !== undefined) bytes += name.length + 4 + memberBytesOf(member);
    }
  return bytes;
}

/** Of one member of an object, with its colon and a comma. */
export const memberBytes = (name, value) => jsonBytes(name) + jsonBytes(value) + 2;
