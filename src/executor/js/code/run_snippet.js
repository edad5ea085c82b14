import { Supervisor } from "./supervisor.js";

/** Runs in the SDK process, not in the page: `snippet` is Playwright code that may use `page` and `target(index)`. */
export default async function (rawPage, targets, snippet) {
  const supervisor = new Supervisor();
  const target = (index) => {
    if (!Number.isInteger(index) || index < 0 || index >= targets.length) {
      throw new Error(`Resolved target index ${index} is unavailable for this action.`);
    }
    return supervisor.wrap(targets[index]);
  };

  const run = new Function("page", "target", `return (async function() {\n${snippet}\n})();`);
  const result = await run(supervisor.wrap(rawPage), target);
  await supervisor.finish();

  if (result === undefined) return { kind: "undefined" };
  if (typeof result === "string") return { kind: "string", value: result };
  return { kind: "json", value: JSON.stringify(result, null, 2) ?? null };
}
