// Checks an opened request as the hosted service would, and tells a decision request from the three exchanges.

import assert from "node:assert/strict";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

// A shape maps each member to its type; a "?" marks an optional member, and any other member is refused.
const COMMON = {
  protocolVersion: "string",
  executionProtocolVersion: "string",
  runId: "string",
  requestId: "string",
  snapshotVersion: "count",
  clientSeq: "count",
  perception: "object",
  "model?": "string",
  "mockLLM?": "any",
};
const COMMON_PERCEPTION = { task: "string", url: "string", title: "string", elements: "array", "stepMode?": "object" };
const DECISION = {
  ...COMMON,
  "clientCapabilities?": "object",
  "serviceTier?": "string",
  "signalSchemaVersion?": "string",
};
const DECISION_PERCEPTION = {
  ...COMMON_PERCEPTION,
  state: "object",
  images: "array",
  failureWarning: "any",
  "actionCaptureIdentity?": "object",
  "actionObservation?": "object",
  "comparisonBaseline?": "object",
  "browserSignals?": "object",
  "pageContextBlock?": "string",
  "pageTextIndex?": "array",
};
const EXCHANGES = new Map([
  ["retrieve", { kind: "string", request: "string", capture: "any", "session?": "any", "resultSchema?": "any" }],
  ["query", { kind: "string", question: "string", session: "any" }],
  ["finalize", { kind: "string", session: "any" }],
]);

const TYPES = {
  any: () => true,
  array: Array.isArray,
  count: (value) => Number.isInteger(value) && value >= 0,
  object: (value) => typeof value === "object" && value !== null && !Array.isArray(value),
  string: (value) => typeof value === "string",
};

function checkShape(name, value, shape) {
  assert.ok(TYPES.object(value), `${name} must be an object`);
  for (const [member, found] of Object.entries(value)) {
    const type = shape[member] ?? shape[`${member}?`];
    assert.ok(type, `${name}.${member} is not known`);
    assert.ok(TYPES[type](found), `${name}.${member} must be of type ${type}`);
  }
  for (const member of Object.keys(shape)) {
    assert.ok(member.endsWith("?") || member in value, `${name}.${member} is missing`);
  }
}

/** Returns "decide", "retrieve", "query" or "finalize", and throws at a malformed request. */
export function checkRequest(request) {
  const exchange = request?.retrievalExchange;
  if (exchange === undefined) {
    checkShape("request", request, DECISION);
    checkShape("perception", request.perception, DECISION_PERCEPTION);
    const hasSnapshot = request.perception.browserSignals?.snapshot !== undefined;
    assert.equal(
      request.signalSchemaVersion,
      hasSnapshot ? "v1" : undefined,
      "signalSchemaVersion goes with a snapshot",
    );
  } else {
    checkShape("request", request, { ...COMMON, retrievalExchange: "object" });
    checkShape("perception", request.perception, COMMON_PERCEPTION);
    assert.ok(EXCHANGES.has(exchange.kind), `unknown exchange ${exchange.kind}`);
    checkShape("retrievalExchange", exchange, EXCHANGES.get(exchange.kind));
  }
  assert.equal(request.protocolVersion, "agent-decision-v2");
  assert.equal(request.executionProtocolVersion, "resolved-actions-v1");
  assert.match(request.requestId, UUID_V4);
  return exchange?.kind ?? "decide";
}
