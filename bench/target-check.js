// The cost of checking, before an action, that the located control of a list of 5,000 rows is the one perceived: the
// one page call that the check makes on the element that the locator found, which hands back the element that stands
// for the target, beside a page call on it that does nothing. When the located control stands in another row, the call
// also looks through the list for the one that stands for the target.

import { fileURLToPath } from "node:url";
import { launchChromium, openPage, script } from "../tests/page/support.js";
import { elapsedMs, median } from "./support.js";

const ROWS = 5000;
const ROUNDS = 15;
// Beyond the page call itself, what the check may add; looking through the rows may take more.
const GOAL_CHECK_MS = 5;
const GOAL_SEARCH_MS = 50;

const listPage = () =>
  `<ul>${Array.from({ length: ROWS }, (_, n) => `<li><span>Item ${n + 1}</span> <button>Delete</button></li>`).join("")}</ul>`;

async function medianMs(work) {
  const times = [];
  for (let round = 0; round < ROUNDS; round++) times.push(await elapsedMs(work));
  return median(times);
}

/** Answers rows of {figure, measured, reference, goal, met}. */
export async function measureTargetCheck() {
  const browser = await launchChromium();
  try {
    const page = await openPage(browser, listPage());
    const standing = script("executor/js/element/standing_target.js");
    const located = await page
      .locator(`li:nth-of-type(${ROWS / 2}) > button`)
      .first()
      .elementHandle();
    const target = { label: "Delete", tag: "button", isAlike: true, container: null };
    // The handles that the checks hand back are let go after the measurements, as the runtime lets go of its own.
    const handedBack = [];
    const check = (rowText) => async () =>
      handedBack.push(await located.evaluateHandle(standing, { ...target, rowText }));

    const call = await medianMs(() => located.evaluate(() => true));
    const same = await medianMs(check(`Item ${ROWS / 2}`));
    const moved = await medianMs(check(`Item ${ROWS - 1}`));
    await Promise.all(handedBack.map((handle) => handle.dispose()));
    // The script's own time, measured in the page, apart from the round trip that a loaded machine stretches.
    await page.evaluate((source) => (window.standingTarget = (0, eval)(`(${source})`)), standing.toString());
    const inPage = async (rowText) => {
      const times = await located.evaluate(
        (element, { input, rounds }) =>
          Array.from({ length: rounds }, () => {
            const startedAt = performance.now();
            window.standingTarget(element, input);
            return performance.now() - startedAt;
          }),
        { input: { ...target, rowText }, rounds: ROUNDS },
      );
      return median(times);
    };
    const [ownSame, ownMoved] = [await inPage(`Item ${ROWS / 2}`), await inPage(`Item ${ROWS - 1}`)];
    const ms = (value) => `${value.toFixed(1)} ms`;
    return [
      {
        figure: `the check's own time in the page, ${ROWS} rows, control in its row`,
        measured: ms(ownSame),
        reference: "",
        goal: `at most ${GOAL_CHECK_MS} ms`,
        met: ownSame <= GOAL_CHECK_MS,
      },
      {
        figure: `the check's own time in the page, ${ROWS} rows, control found in another row`,
        measured: ms(ownMoved),
        reference: "",
        goal: `at most ${GOAL_SEARCH_MS} ms`,
        met: ownMoved <= GOAL_SEARCH_MS,
      },
      {
        figure: `check of the located control, ${ROWS} rows`,
        measured: ms(same),
        reference: `a page call ${ms(call)}`,
        goal: `at most ${GOAL_CHECK_MS} ms more`,
        met: same <= call + GOAL_CHECK_MS,
      },
      {
        figure: `check that finds the control in another row, ${ROWS} rows`,
        measured: ms(moved),
        reference: `a page call ${ms(call)}`,
        goal: `at most ${GOAL_SEARCH_MS} ms more`,
        met: moved <= call + GOAL_SEARCH_MS,
      },
    ];
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) console.table(await measureTargetCheck());
