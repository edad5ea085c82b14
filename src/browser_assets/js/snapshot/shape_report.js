// Says where the bytes of an oversized snapshot went, as the "name=value" counters that end a budget error.

import { natives } from "../common/natives.js";
import { jsonBytes, memberBytes } from "./json.js";

const NAMESPACES = new Map([
  ["", "Html"],
  ["http://www.w3.org/2000/svg", "Svg"],
  ["http://www.w3.org/1998/Math/MathML", "Math"],
  [null, "Null"],
]);
const FIELD_GROUPS = {
  Core: "key nodeType tagName id di",
  Attrs: "attrs",
  Style: "style",
  Rect: "rect",
  Text: "textContent innerText value",
  Relations: "parentKey childKeys shadowChildKeys shadowHostKey rootShadowHostKey frameHostKey qsControl",
  Listeners: "listeners filterListeners onProps",
  Selector: "selector",
  Property: "propertyRoot windowPropertyRoot propertySnapshot windowPropertySnapshot",
};
const GROUP_OF_FIELD = new Map(
  natives.flatMap(Object.entries(FIELD_GROUPS), ([group, fields]) =>
    natives.map(natives.split(fields, " "), (field) => [field, group]),
  ),
);
const COUNTERS = [
  "NodeCount",
  ...natives.map([...natives.values(NAMESPACES), "Other"], (name) => `${name}NamespaceCount`),
  ...natives.map(
    ["ValueBytes", "FieldBytes", "V1ProjectedSavingsBytes", "V1ProjectedBytes"],
    (name) => `Namespace${name}`,
  ),
  ...natives.map(["RootCount", "EdgeCount", "NodeCount", "NodeRecordBytes"], (name) => `Shadow${name}`),
  "DirectShadowCandidateCount",
  "NodeMapKeyBytes",
  "NodeSyntaxBytes",
  ...natives.map([...Object.keys(FIELD_GROUPS), "Other"], (group) => `Field${group}Bytes`),
  "FieldBytesTotal",
  "TopLevelBytes",
  "AccountedBytes",
];

function isInShadowTree(key, record) {
  return natives.test(/^S>|\/S>|>>S>>/, key) || Boolean(record.shadowHostKey || record.rootShadowHostKey);
}

function countNamespace(counts, { ns }) {
  const name = NAMESPACES.get(ns) ?? "Other";
  counts[`${name}NamespaceCount`]++;
  if (ns === undefined) return;
  counts.NamespaceValueBytes += jsonBytes(ns);
  counts.NamespaceFieldBytes += memberBytes("ns", ns);
  // What leaving out the HTML namespace, and one-byte codes for the other two, would save.
  if (name === "Html") counts.NamespaceV1ProjectedSavingsBytes += memberBytes("ns", ns);
  if (name === "Svg" || name === "Math") counts.NamespaceV1ProjectedSavingsBytes += jsonBytes(ns) - 1;
}

function countRecord(counts, key, record) {
  counts.NodeMapKeyBytes += jsonBytes(key) + (counts.NodeCount++ > 0 ? ",:" : ":").length;
  counts.NodeSyntaxBytes += "{}".length;
  countNamespace(counts, record);
  // JSON leaves out what is undefined.
  const fields = natives.filter(Object.entries(record), ([, value]) => value !== undefined);
  natives.forEach(fields, ([field, value], index) => {
    const bytes = memberBytes(field, value) - (index === 0 ? ",".length : 0);
    counts[`Field${GROUP_OF_FIELD.get(field) ?? "Other"}Bytes`] += bytes;
    counts.FieldBytesTotal += bytes;
  });
  if (record.shadowChildKeys) {
    counts.ShadowRootCount++;
    counts.ShadowEdgeCount += record.shadowChildKeys.length;
  }
  if (isInShadowTree(key, record)) {
    counts.ShadowNodeCount++;
    counts.ShadowNodeRecordBytes += jsonBytes(record);
  }
}

export function shapeReport(snapshot) {
  const { nodes, pathToKey } = snapshot;
  const counts = Object.fromEntries(natives.map(COUNTERS, (name) => [name, 0]));
  for (const key in nodes) countRecord(counts, key, nodes[key]);

  const candidateKeys = [...new Set(Object.values(pathToKey))];
  counts.DirectShadowCandidateCount = natives.filter(candidateKeys, (key) => isInShadowTree(key, nodes[key])).length;
  counts.TopLevelBytes = jsonBytes({ ...snapshot, nodes: {} });
  counts.AccountedBytes =
    counts.TopLevelBytes + counts.NodeMapKeyBytes + counts.NodeSyntaxBytes + counts.FieldBytesTotal;
  counts.NamespaceV1ProjectedSavingsBytes -= memberBytes("nodeEncodingVersion", 1);
  counts.NamespaceV1ProjectedBytes = counts.AccountedBytes - counts.NamespaceV1ProjectedSavingsBytes;
  return natives.join(
    natives.map(COUNTERS, (name) => `shape${name}=${counts[name]}`),
    " ",
  );
}
