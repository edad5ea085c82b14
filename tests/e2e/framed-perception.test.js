// Where the decision service is told that the elements of a page's frames stand: in the page's viewport, whatever the
// frame's origin, its border and how far the scan scrolled its document.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, done, findElement, startRig, untruthfulRecords } from "../../harness/testing/index.js";

const LIST = "/framed-list.html";

/** An iframe away from the page's corner, whose content starts inside its border and padding. */
const frameOf = (url, { width, height, border }) =>
  `<iframe src="${url}" width="${width}" height="${height}" style="border: ${border}px solid #999; padding: 3px"></iframe>`;

test("the records of framed elements, same-origin or cross-origin and scrolled, hold true in the page", async (t) => {
  const { site, open, service } = await startRig(t);
  const list = { width: 260, height: 195, border: 5 };
  const session = await open(
    `<h1 style="margin: 20px 0 90px">Frames</h1>
     <div style="display: flex; gap: 24px; padding-left: 250px">
       ${frameOf("/framed-article.html", { width: 380, height: 240, border: 6 })}
       ${frameOf(site.crossOriginUrl(LIST), list)}
     </div>
     ${frameOf(site.crossSiteUrl(LIST), list)}`,
  );
  await session.page.evaluate(() => scrollTo(0, 40));

  assert.equal((await session.run([done()])).ok, true);
  const [first] = service.received("decide");
  const { elements } = first.perception;
  // Each frame was scanned through: the lists' last items lie below their frames' fold.
  assert.ok(findElement(first, { tag: "h3", text: "Framed article" }));
  const lastItems = [0, 1].map((nth) => findElement(first, { text: "Framed 12", nth }));
  assert.deepEqual(await untruthfulRecords(session.page, elements), []);
  for (const { discoveryFrames } of lastItems) assert.ok(discoveryFrames.at(-1).discoveryScrollY > 0);

  // The press at the perceived point of an item of a scrolled frame reaches that item.
  assert.equal((await session.run([click({ text: "Framed 9", nth: 0 }), done()])).ok, true);
  const frames = session.page.frames();
  const titles = await Promise.all(frames.map((frame) => frame.title()));
  assert.ok(titles.includes("Pressed 9"), titles.join(", "));
});
