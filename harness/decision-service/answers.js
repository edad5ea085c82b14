// What a script can answer. A step of a script is an answer, or a function of the request that returns or resolves
// with a step. To a decision request, an action or an array of actions is an answer too. Wherever a builder takes
// `more`, it adds or replaces members of the body, and a member set to undefined is left out.

import { randomUUID } from "node:crypto";

/** What every decision and exchange costs, unless its script says otherwise. */
export const USAGE = { inputTokens: 100, outputTokens: 10, cachedInputTokens: 5 };
export const COST_USD = 0.125;

const TIER = "default";
const RETRY_AT_ONCE = { retryAfterMs: 1 };

export class Answer {
  /**
   * `body` is JSON, or a Buffer to send as it is. `tamper` changes the sealed envelope. `hangUp` sends nothing,
   * `cutShort` sends the head and half the body and then drops the connection, and `endless` sends a body that never
   * ends, for as long as the runtime reads it.
   */
  constructor({ status = 200, headers = {}, body, tamper, hangUp = false, cutShort = false, endless = false }) {
    Object.assign(this, { status, headers, body, tamper, hangUp, cutShort, endless });
  }
}

export async function resolveStep(step, request) {
  while (typeof step === "function") step = await step(request);
  if (step instanceof Answer) return step;
  if (Array.isArray(step) || step?.kind) return decision(step)(request);
  throw new Error(`a scripted step gave ${JSON.stringify(step)}, which is neither an answer nor an action`);
}

export const httpAnswer = (status, body, headers) => new Answer({ status, body, headers });
export const unavailable = (more) => httpAnswer(503, { error: "service_unavailable", ...RETRY_AT_ONCE, ...more });
export const inProgress = (more) => httpAnswer(202, { error: "decision_in_progress", ...RETRY_AT_ONCE, ...more });
export const staleKey = () => httpAnswer(409, { error: "encryption_key_stale" });
export const hangUp = () => new Answer({ hangUp: true });
export const endless = () => new Answer({ endless: true });

function flipTag(envelope) {
  const tag = Buffer.from(envelope.tag, "base64url").map((byte) => ~byte);
  return { ...envelope, tag: tag.toString("base64url") };
}

/** Answers as `step` does, in an envelope changed by `tamper`; by default it fails authentication. */
export function corrupted(step, tamper = flipTag) {
  return async (request) => new Answer({ ...(await resolveStep(step, request)), tamper });
}

/** The JSON text of `object` with its member `name` given once more, first, as `value`. */
export function withMemberRepeated(object, name, value) {
  return Buffer.from(`{${JSON.stringify(name)}:${JSON.stringify(value)},${JSON.stringify(object).slice(1)}`);
}

/** Answers as `step` does, but drops the connection in the middle of the body. */
export function cutShort(step) {
  return async (request) => new Answer({ ...(await resolveStep(step, request)), cutShort: true });
}

/** A step that keeps the runtime waiting. Its `reached` resolves with the request, and `resume()` answers `step`. */
export function held(step) {
  let arrive, resume;
  const reached = new Promise((resolve) => (arrive = resolve));
  const resumed = new Promise((resolve) => (resume = resolve));
  const wait = async (request) => {
    arrive(request);
    await resumed;
    return step;
  };
  return Object.assign(wait, { reached, resume });
}

function metered({ model = "stand-in" }, costUsd = COST_USD) {
  const price = { source: "server_metered", currency: "USD", totalUsd: costUsd, costUsd };
  return { usage: USAGE, costEstimate: { ...price, model, servedTier: TIER, usage: USAGE } };
}

/** Acknowledges the request's observation, and folds the outcomes that it reports into the history. */
function continuity({ actionObservation: observation, state }) {
  return {
    history: { v: 1, entries: [...(state.history?.entries ?? []), ...(state.recorded ?? [])], pending: [] },
    actionObservationAck: observation && {
      version: 1,
      batchId: observation.batchId,
      baselineId: observation.baselineId,
    },
  };
}

/** A decision of one action or several. `more` may also hold `costUsd`. */
export function decision(batch, { costUsd, ...more } = {}) {
  return (request) => {
    const actions = [batch].flat().map((action) => (typeof action === "function" ? action(request) : action));
    return httpAnswer(200, {
      executionProtocolVersion: "resolved-actions-v1",
      status: actions.length > 0 ? "action_required" : "terminal",
      decisionId: randomUUID(),
      runId: request.runId,
      requestId: request.requestId,
      snapshotVersionAccepted: request.snapshotVersion,
      actions,
      servedTier: TIER,
      imageTokenEstimates: [],
      events: [],
      ...metered(request, costUsd),
      ...continuity(request.perception),
      ...more,
    });
  };
}

// The session that the runtime carries between exchanges is `{ records }`: one `{ id, request, url }` a retrieve.
const recordsOf = (request) => request.retrievalExchange.session?.records ?? [];
const recordIds = (request) => recordsOf(request).map(({ id }) => id);
const exchangeAnswer = (members, more) => (request) =>
  httpAnswer(200, { ...members(request), ...metered(request), ...more });

/** Answers a retrieve exchange. */
export const retrieved = (more) =>
  exchangeAnswer((request) => {
    const earlier = recordsOf(request);
    const record = {
      id: `r${earlier.length + 1}`,
      request: request.retrievalExchange.request,
      url: request.perception.url,
    };
    return { status: "retrieval_complete", message: "Retrieved 1 record.", session: { records: [...earlier, record] } };
  }, more);

/** Answers a query-memory exchange. */
export const remembered = (message = "Found in memory.", more = {}) =>
  exchangeAnswer(
    (request) => ({
      status: "memory_query_complete",
      success: true,
      message,
      value: message,
      contributorIds: recordIds(request),
    }),
    more,
  );

/** Answers a finalize exchange with `value`. Something must have been retrieved. */
export const finalized = (value, more) =>
  exchangeAnswer(
    (request) => ({
      status: "finalized",
      valueStatus: "success",
      value,
      reason: "",
      contributorIds: recordIds(request),
    }),
    more,
  );

/**
 * Answers that the information is not there: a retrieve exchange as unresolved, with `reason` as its message and the
 * session's records as they were; a finalize exchange without a value.
 */
export const notFound = (reason, more) =>
  exchangeAnswer(
    (request) =>
      request.retrievalExchange.kind === "retrieve"
        ? { status: "retrieval_complete", message: reason, unresolved: true, session: { records: recordsOf(request) } }
        : { status: "finalized", valueStatus: "not_found", value: null, reason, contributorIds: [] },
    more,
  );

/** Finalizes with the session's records as the value; when nothing was retrieved, does nothing and costs nothing. */
export function finalizedByDefault(request) {
  const records = recordsOf(request);
  return records.length > 0 ? finalized({ records }) : httpAnswer(200, { status: "ok" });
}
