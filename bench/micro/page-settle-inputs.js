// Prints, as one JSON object, what Chromium answers a probe capture of a page with the given number of elements, and
// the processor time that the page's main thread spent on answering. page_settle_bench.cpp runs it.
import { launchChromium } from "../../tests/page/support.js";
import { probeAnswers } from "../../tests/unit/page_settle/fixtures/probe-commands.js";

const ELEMENTS_PER_ROW = 5;
const row = (n) =>
  `<li class="row r${n % 7}"><a href="#${n}">Item ${n}</a><span>${n}.00</span>` +
  `<input value="${n}" aria-label="Amount"><button onclick="void 0">Add</button></li>`;
const rows = Array.from({ length: Number(process.argv[2]) / ELEMENTS_PER_ROW }, (_, n) => row(n));

const browser = await launchChromium();
const page = await browser.newPage();
await page.setContent(`<!doctype html><div aria-live="polite">10:00</div><ul>${rows.join("")}</ul>`);
await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve))));

const session = await page.context().newCDPSession(page);
await session.send("Performance.enable");
async function threadSeconds() {
  const { metrics } = await session.send("Performance.getMetrics");
  return metrics.find(({ name }) => name === "ThreadTime").value;
}
const before = await threadSeconds();
const answers = await probeAnswers(session);
const chromeSeconds = (await threadSeconds()) - before;
await browser.close();
process.stdout.write(JSON.stringify({ chromeSeconds, ...answers }));
