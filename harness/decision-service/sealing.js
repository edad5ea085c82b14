// The service's half of payload encryption: its RSA key, opening a request's envelope and sealing the answer.

import assert from "node:assert/strict";
import {
  createCipheriv,
  createDecipheriv,
  generateKeyPair,
  privateDecrypt,
  randomBytes,
  randomUUID,
} from "node:crypto";
import { promisify } from "node:util";
import { gunzipSync, gzipSync } from "node:zlib";

const MODULUS_BITS = 3072;
const IV_BYTES = 12;
const TAG_BYTES = 16;
const KEY_LIFETIME_SECONDS = 3600;
const ENVELOPE_MEMBERS = ["version", "kid", "alg", "enc", "zip", "wrappedKey", "iv", "tag", "ciphertext"];

const associatedData = (direction, kid) => Buffer.from(`${direction}\n/v2/agent/decide\nv1\n${kid}`);

export async function generatePayloadKey(modulusLength = MODULUS_BITS) {
  const pair = await promisify(generateKeyPair)("rsa", { modulusLength });
  return { kid: `key-${randomUUID()}`, ...pair };
}

/** The body of "v2/payload-encryption-key". */
export function publishedKey({ kid, publicKey }) {
  return {
    version: "v1",
    kid,
    alg: "RSA-OAEP-256",
    enc: "A256GCM",
    publicKey: publicKey.export({ format: "jwk" }),
    expiresAt: new Date(Date.now() + KEY_LIFETIME_SECONDS * 1000).toISOString(),
    cacheTtlSeconds: KEY_LIFETIME_SECONDS,
  };
}

/** Returns `{ text, contentKey }`, or throws at anything that is not exactly a request envelope for `key`. */
export function openEnvelope(envelope, { kid, privateKey }) {
  assert.deepEqual(Object.keys(envelope), ENVELOPE_MEMBERS);
  const { version, alg, enc, zip } = envelope;
  assert.deepEqual({ version, alg, enc, zip }, { version: "v1", alg: "RSA-OAEP-256", enc: "A256GCM", zip: "gzip" });

  const bytesOf = (member) => {
    const bytes = Buffer.from(envelope[member], "base64url");
    assert.ok(bytes.toString("base64url") === envelope[member], `"${member}" is not unpadded base64url`);
    return bytes;
  };
  const contentKey = privateDecrypt({ key: privateKey, oaepHash: "sha256" }, bytesOf("wrappedKey"));
  const iv = bytesOf("iv");
  assert.equal(iv.length, IV_BYTES, `"iv" must be ${IV_BYTES} bytes`);
  const decipher = createDecipheriv("aes-256-gcm", contentKey, iv, { authTagLength: TAG_BYTES });
  decipher.setAAD(associatedData("POST", kid)).setAuthTag(bytesOf("tag"));
  const compressed = Buffer.concat([decipher.update(bytesOf("ciphertext")), decipher.final()]);
  return { text: new TextDecoder("utf-8", { fatal: true }).decode(gunzipSync(compressed)), contentKey };
}

export function sealAnswer(text, contentKey, kid) {
  const iv = randomBytes(IV_BYTES);
  const cipher = createCipheriv("aes-256-gcm", contentKey, iv).setAAD(associatedData("RESPONSE", kid));
  const ciphertext = Buffer.concat([cipher.update(gzipSync(text)), cipher.final()]);
  return {
    version: "v1",
    kid,
    enc: "A256GCM",
    zip: "gzip",
    iv: iv.toString("base64url"),
    tag: cipher.getAuthTag().toString("base64url"),
    ciphertext: ciphertext.toString("base64url"),
  };
}
