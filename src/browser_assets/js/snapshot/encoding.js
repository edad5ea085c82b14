// Turns a snapshot into the text that the host receives, within the byte caps.
//
// Node keys are long and each is named several times. The compact transport lists them once and refers to them by index.

import { natives } from "../common/natives.js";
import { dictionary } from "../common/dom.js";
import { toJson, utf8Bytes } from "./json.js";
import { shapeReport } from "./shape_report.js";

export const COMPACT_TRANSPORT = "node-identity-v1";

const MEBIBYTE = 1024 * 1024;
const KEY_FIELDS = ["key", "parentKey", "shadowHostKey", "rootShadowHostKey", "frameHostKey", "qsControl"];
const KEY_LIST_FIELDS = ["childKeys", "shadowChildKeys"];

export const captureInvalid = (reason) => new Error(`PERCEPTION_SCAN_CAPTURE_INVALID ${reason}`);

/** The caps in bytes of JSON. A request can lower them, which lets tests reach them with small pages. */
export function byteCaps(request) {
  const cap = (limit, asked) => (Number.isSafeInteger(asked) && asked > 0 ? Math.min(limit, asked) : limit);
  return {
    decoded: cap(56 * MEBIBYTE, request.__testMaxDecodedSnapshotBytes),
    encoded: cap(48 * MEBIBYTE, request.__testMaxSnapshotBytes),
    graphEnriched: cap(26 * MEBIBYTE, request.__testMaxPropertyGraphEnrichedBytes),
  };
}

export function serialize(value) {
  const json = toJson(value);
  return { json, bytes: utf8Bytes(json) };
}

function compactForm({ snapshotVersion, nodes, selToKey, pathToKey, ...rest }) {
  const nodeKeys = Object.keys(nodes);
  const indexes = new Map(natives.map(nodeKeys, (key, index) => [key, index]));
  function indexOf(key, field) {
    if (!indexes.has(key)) throw captureInvalid(`unresolved ${field} reference`);
    return indexes.get(key);
  }
  function compactRecord(record) {
    const copy = { ...record };
    for (const field of KEY_FIELDS) copy[field] &&= indexOf(record[field], field);
    for (const field of KEY_LIST_FIELDS) copy[field] &&= natives.map(record[field], (key) => indexOf(key, field));
    return copy;
  }
  function compactMap(map, field) {
    const copy = dictionary();
    for (const name in map) copy[name] = indexOf(map[name], field);
    return copy;
  }
  return {
    snapshotVersion,
    nodeIdentityEncodingVersion: 1,
    nodeKeys,
    nodes: natives.map(Object.values(nodes), compactRecord),
    selToKey: compactMap(selToKey, "selToKey"),
    pathToKey: compactMap(pathToKey, "pathToKey"),
    ...rest,
  };
}

/**
 * Encodes a KeyedSnapshot, compactly if it is too large otherwise and `transport` allows. Throws the budget error, which
 * names `observed` candidates, when it does not fit. `plain` spares serializing it again.
 */
export function encodeSnapshot(snapshot, { caps, transport }, observed, plain = serialize(snapshot.value)) {
  const { graphStats } = snapshot.value;
  const isCompact = Boolean(transport) && plain.bytes > caps.encoded && plain.bytes <= caps.decoded;
  const encoded = isCompact ? serialize(compactForm(snapshot.value)) : plain;

  if (plain.bytes > caps.decoded || encoded.bytes > caps.encoded) {
    const details = [
      `reason=serialized-byte-budget projectedBytes=${encoded.bytes}`,
      ...(transport ? [`legacyBytes=${plain.bytes}`] : []),
      `observed=${observed} objects=${graphStats.objects} edges=${graphStats.edges} keys=${graphStats.keys}`,
      `graphEnrichmentStopped=${snapshot.isDowngraded}`,
      shapeReport(snapshot.value),
    ];
    throw new Error(`PERCEPTION_PROPERTY_GRAPH_BUDGET_EXCEEDED ${natives.join(details, " ")}`);
  }
  const answer = { json: encoded.json, graphStats, ...(isCompact && { legacyBytes: plain.bytes }) };
  return { answer, plainBytes: plain.bytes, encodedBytes: encoded.bytes };
}
