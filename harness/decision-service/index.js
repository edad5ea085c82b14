// The stand-in decision service, and the answers and actions that a test scripts it with.

export * from "./actions.js";
export {
  COST_USD,
  USAGE,
  corrupted,
  cutShort,
  decision,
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
} from "./answers.js";
export { DecisionService, SERVICE_HOST } from "./service.js";
export { findElement, targetOf } from "./targets.js";
