// How a scrolled container shows an item once it is put back at an offset, by each way of getting there: by steps from
// its top as the scan takes them, and in one jump from its top and from further down, as a lookup before an action
// puts it back. For each way, the item's box and the path that leads to it from the container, at every frame that
// changes one of them, for two seconds after the last scroll: a list that places its rows by the way it was scrolled
// shows the item elsewhere, and one that reorders its nodes once it has come to rest shows it under another path later.
//
//   node bench/put-back.js [page] [container] [offset] [text]
//
// `container` names the container through the shadow hosts it lies in, each before a ">>S>>"; by default the grid of
// /vaadin-widgets.html at 476 px, and its cell "Place 23".

import { Site } from "../harness/sites/site.js";
import { launchChromium } from "../tests/page/support.js";

const [location = "/vaadin-widgets.html", selector = "vaadin-grid>>S>>#table", offset = "476", text = "Place 23"] =
  process.argv.slice(2);
// As the scan steps a container: a share of its height at a time, three frames apart.
const STEP_SHARE = 0.8;
const FRAMES_PER_STEP = 3;
const WATCH_MS = 2000;
const REST_MS = 1500;

async function traceInPage({ selector, offset, text, STEP_SHARE, FRAMES_PER_STEP, WATCH_MS, REST_MS }) {
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  let container = null;
  for (const piece of selector.split(">>S>>"))
    container = (container ? container.shadowRoot : document).querySelector(piece);
  const go = (top) => {
    container.scrollTop = top;
    container.dispatchEvent(new Event("scroll"));
    void container.clientWidth;
  };
  const parentOf = (node) => node.assignedSlot ?? node.parentElement ?? node.parentNode?.host ?? null;
  const textOf = (element) => element.textContent.replace(/\s+/g, " ").trim();
  const elementsBelow = (root) => {
    const found = [];
    const visit = (node) => {
      for (const child of node.children) {
        found.push(child);
        visit(child);
      }
      if (node.shadowRoot) visit(node.shadowRoot);
    };
    visit(root);
    return found;
  };
  const where = () => {
    const item = elementsBelow(container.getRootNode().host ?? document.body)
      .filter((element) => textOf(element) === text)
      .find((element) => ![...element.children].some((child) => textOf(child) === text));
    if (!item) return "not shown";
    const steps = [];
    for (let node = item; node && node !== container; node = parentOf(node)) {
      const siblings = node.parentElement ? [...node.parentElement.children] : [node];
      const kin = siblings.filter((sibling) => sibling.localName === node.localName);
      steps.unshift(`${node.localName}[${kin.indexOf(node) + 1}]`);
    }
    const { x, y } = item.getBoundingClientRect();
    return `${Math.round(x)},${Math.round(y)} at ${steps.join(">")}`;
  };
  const watch = async () => {
    const startedAt = performance.now();
    const seen = [];
    while (performance.now() - startedAt < WATCH_MS) {
      await frame();
      const now = where();
      if (seen.at(-1)?.[1] !== now) seen.push([Math.round(performance.now() - startedAt), now]);
    }
    return seen.map(([ms, place]) => `${ms} ms: ${place}`).join("; ");
  };
  const stepped = async () => {
    const step = Math.floor(container.clientHeight * STEP_SHARE);
    for (let top = 0; top < offset;) {
      top = Math.min(offset, top + step);
      go(top);
      if (top < offset) for (let count = 0; count < FRAMES_PER_STEP; count++) await frame();
    }
  };
  const ways = [
    ["by steps from the top", 0, stepped],
    ["in one jump from the top", 0, async () => go(offset)],
    ["in one jump from a screen further down", offset + container.clientHeight, async () => go(offset)],
    ["in one jump from twice as far down", offset * 2, async () => go(offset)],
  ];
  const answers = [];
  for (const [name, start, move] of ways) {
    go(start);
    await sleep(REST_MS);
    await move();
    answers.push(`${name}: ${await watch()}`);
  }
  return answers;
}

const site = await Site.start();
const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(site.url(location));
  await page.waitForFunction(() => window.widgetsReady ?? document.readyState === "complete");
  const answers = await page.evaluate(traceInPage, {
    selector,
    offset: Number(offset),
    text,
    STEP_SHARE,
    FRAMES_PER_STEP,
    WATCH_MS,
    REST_MS,
  });
  console.log(`"${text}" in ${selector} put back at ${offset} px on ${location}`);
  for (const answer of answers) console.log(`  ${answer}`);
} finally {
  await browser.close();
  await site.close();
}
