// JSON text and its size in UTF-8.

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
  for (let i = text.search(/[\u0080-\uffff]/); i >= 0 && i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0x80) bytes += unit < 0x800 || (unit >= 0xd800 && unit < 0xe000) ? 1 : 2;
  }
  return bytes;
}

export const jsonBytes = (value) => utf8Bytes(toJson(value));

/** Of one member of an object, with its colon and a comma. */
export const memberBytes = (name, value) => jsonBytes(name) + jsonBytes(value) + 2;
