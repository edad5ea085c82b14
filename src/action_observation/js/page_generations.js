import { natives } from "../../browser_assets/js/common/natives.js";

/** The bootstrap's counters of changes that no DOM event reports; null where it has not run. */
export default function ({ containerSymbol }) {
  const state = window[Symbol.for(containerSymbol)];
  if (!state) return null;
  const generations = {
    cssom: Number(state.__STYLESHEET_MUTATION_GENERATION__),
    listeners: Number(state.__ACTION_REGISTRY_GENERATION__),
    stylesheetReplacementsPending: Number(state.__STYLESHEET_REPLACE_PENDING__),
  };
  return natives.every(Object.values(generations), Number.isFinite) ? generations : null;
}
