import { natives } from "../../../browser_assets/js/common/natives.js";
import { HeldTargets } from "./held_targets.js";
import { Supervisor } from "./supervisor.js";

/**
 * Runs in the SDK process, not in the page: `snippet` is Playwright code that may use `page` and `target(index)`. What it
 * presses or types into through a target is held to that target as `HeldTargets` says, and where that found a change,
 * or a press that it could not confirm, the answer is `HeldTargets.failure` whatever the snippet made of it.
 */
export default async function (rawPage, targets, snippet, holds, scripts) {
  const held = new HeldTargets(rawPage, targets, holds, scripts);
  const supervisor = new Supervisor(
    new Map(natives.map(targets, (locator, index) => [locator, held.methodsOf(index)])),
  );
  const target = (index) => {
    if (!Number.isInteger(index) || index < 0 || index >= targets.length) {
      throw new Error(`Resolved target index ${index} is unavailable for this action.`);
    }
    return supervisor.wrap(targets[index]);
  };

  const run = new Function("page", "target", `return (async function() {\n${snippet}\n})();`);
  let result;
  try {
    result = await run(supervisor.wrap(rawPage), target);
    await supervisor.finish();
  } catch (error) {
    if (!held.failure) throw error;
  }

  if (held.failure) return held.failure;
  if (result === undefined) return { kind: "undefined" };
  if (typeof result === "string") return { kind: "string", value: result };
  return { kind: "json", value: JSON.stringify(result, null, 2) ?? null };
}
