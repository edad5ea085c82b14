// Pointer moves on the session's page while a window that the page opened stands in front of it, beside the same moves
// before it was opened. A page that another window hides draws no frames, and each move would then wait for the
// browser's fallback frame, about a second.

import { fileURLToPath } from "node:url";
import { click, done, startRig } from "../harness/testing/index.js";
import { benchContext, median } from "./support.js";

const ROUNDS = 3;
const GOAL_RATIO = 1.5;

/** The median time of the pointer's moves during the clicks, in milliseconds. */
async function movesMs(rig, run) {
  const times = [];
  const stop = rig.host.intercept.add(
    ({ method }) => method === "move",
    async (_request, proceed) => {
      const startedAt = performance.now();
      const reply = await proceed();
      times.push(performance.now() - startedAt);
      return reply;
    },
  );
  const clicks = Array.from({ length: ROUNDS }, () => [click("Alpha"), click("Beta")]).flat();
  const result = await run([...clicks, done()]);
  stop();
  if (!result.ok) throw new Error(`the run failed: ${JSON.stringify(result)}`);
  return { ms: median(times), count: times.length };
}

/** Answers rows of {issue, figure, measured, reference, goal, met}. */
export async function measurePopupPointer() {
  const t = benchContext();
  try {
    const rig = await startRig(t);
    const { run, page } = await rig.open("/help-popup.html");
    const alone = await movesMs(rig, run);
    await run([click("Help"), done()]);
    if (page.context().pages().length !== 2) throw new Error("the help window did not open");
    const behind = await movesMs(rig, run);
    const ratio = behind.ms / alone.ms;
    return [
      {
        issue: 39,
        figure: "a pointer move on the session's page with a window that it opened in front, median",
        measured: `${behind.ms.toFixed(1)} ms (${behind.count} moves), ${ratio.toFixed(2)} times`,
        reference: `${alone.ms.toFixed(1)} ms (${alone.count} moves) before the window opened`,
        goal: `at most ${GOAL_RATIO} times`,
        met: ratio <= GOAL_RATIO,
      },
    ];
  } finally {
    await t.stop();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measurePopupPointer());
