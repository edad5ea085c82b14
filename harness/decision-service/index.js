// The stand-in decision service, and the answers and actions that a test scripts it with.

export * from "./actions.js";
export {
  COST_USD,
  USAGE,
  corrupted,
  cutShort,
  decision,
  endless,
  finalized,
  hangUp,
  held,
  httpAnswer,
  inProgress,
  notFound,
  remembered,
  retrieved,
  staleKey,
  unavailable,
  withMemberRepeated,
} from "./answers.js";
export { generatePayloadKey, publishedKey } from "./sealing.js";
export { DecisionService, SERVICE_HOST } from "./service.js";
export { findElement, targetOf } from "./targets.js";
