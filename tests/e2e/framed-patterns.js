// Frames on the ways that pages hold them: each pattern with its frame of the page's origin, of another origin in the
// page's process, and of another site in a process of its own. The records of the first perception hold true in the
// page's viewport, and a press and a typing on the foot of the frame's form, found with the frame scrolled, reach it.
// Each origin's tests are a file of their own, so that they run side by side.

import assert from "node:assert/strict";
import { test } from "node:test";
import {
  asAttributeValue,
  checkPerceivedRecords,
  click,
  done,
  startRig,
  typeText,
} from "../../harness/testing/index.js";
import { recordedOutcomes } from "./actions.js";

const FRAME_MARKER = ">>F>>";
/** The frame's document: a form taller than the frame, see framed-form.js. */
const formPage = (site, options = "") =>
  site.page(`<title>Framed form</title><body><script src="/framed-form.js" ${options}></script></body>`);
/** The same document as a frame's `srcdoc`. */
const FORM_SRCDOC = `&lt;title&gt;Framed form&lt;/title&gt;&lt;body&gt;&lt;script src=&quot;/framed-form.js&quot;&gt;&lt;/script&gt;&lt;/body&gt;`;
const frame = (url, style = "") =>
  `<iframe src="${url}" style="width: 260px; height: 200px; border: 5px solid #999; padding: 3px; ${style}"></iframe>`;

const ORIGINS = new Map([
  ["same-origin", (_site, url) => url],
  ["cross-origin", (site, url) => site.crossOriginUrl(url)],
  ["cross-site", (site, url) => site.crossSiteUrl(url)],
]);

/** The frames on an element's way; an element of a frame, by its text, or the form's field. */
const framePathOf = (element) => element.path.split(FRAME_MARKER).slice(0, -1).join(FRAME_MARKER);
const framed = (text) => (element) => element.path.includes(FRAME_MARKER) && element.text === text;
const field = (element) => element.path.includes(FRAME_MARKER) && element.attrs?.["aria-label"] === "Framed note";

/** A shadow host whose root, of `mode`, holds the frame given as the host's `data-frame`. */
const framingHost = (mode) => `<script>
  customElements.define("framing-host", class extends HTMLElement {
    connectedCallback() {
      if (this.framed) return;
      this.framed = this.attachShadow({ mode: "${mode}" });
      this.framed.innerHTML = this.dataset.frame;
    }
  });
</script>`;

// Each pattern gives the page around the frame of the form at `url` (`outerUrl(html)` serves a page of the form's
// origin), and may set the form's document before the perception. One whose frames are the page's own is held, on
// another origin, in a frame of that origin.
const PATTERNS = [
  {
    name: "a frame with a thick border and padding, sized as its border box",
    page: (url) => `<h1>Thick border</h1>
      <iframe src="${url}" style="box-sizing: border-box; width: 320px; height: 280px; margin: 30px 0 0 150px;
        border: 18px solid #999; border-left-width: 34px; padding: 12px 9px 6px 21px"></iframe>`,
  },
  {
    name: "a frame in a scrolled pane within a scrolled pane",
    page: (url) => `<h1>Scrolled panes</h1>
      <div id="outer" style="height: 320px; width: 600px; overflow: auto; border: 1px solid #999; margin-left: 40px">
        <div style="height: 240px">Above the inner pane</div>
        <div id="inner" style="height: 380px; width: 500px; overflow: auto; border: 1px solid #999">
          <div style="height: 150px">Above the frame</div>
          ${frame(url)}
          <div style="height: 400px"></div>
        </div>
        <div style="height: 500px"></div>
      </div>
      <div style="height: 1200px"></div>
      <script>outer.scrollTop = 170; inner.scrollTop = 90</script>`,
  },
  {
    name: "a srcdoc frame and a frame written by script",
    // The frames are the page's own; on another origin they stand in a frame of that origin.
    ownDocument: true,
    page: () => `<h1>Written frames</h1>
      <div style="display: flex; gap: 20px; margin-left: 60px">
        <iframe srcdoc="${FORM_SRCDOC}" style="width: 260px; height: 200px; border: 5px solid #999"></iframe>
        <iframe id="written" style="width: 260px; height: 200px; border: 5px solid #999; padding: 4px"></iframe>
      </div>
      <script>
        const written = document.getElementById("written").contentDocument;
        written.open();
        written.write('<!doctype html><title>Framed form</title><body><script src="/framed-form.js"><\\/script></body>');
        written.close();
      </script>`,
    presses: 2,
  },
  {
    name: "a frame whose document rests scrolled sideways",
    page: (url) => `<h1>Sideways</h1><div style="margin-left: 120px">${frame(url)}</div>`,
    options: "data-wide",
    setUp: (document) => document.evaluate(() => scrollTo(380, 0)),
  },
  {
    name: "a frame whose document runs right to left",
    page: (url) => `<h1>Right to left</h1><div style="margin-left: 120px">${frame(url)}</div>`,
    options: 'data-dir="rtl"',
  },
  {
    name: "a frame in a modal dialog",
    page: (url) => `<h1>Behind the dialog</h1><button>Behind</button>
      <dialog id="dialog" style="padding: 14px; border: 3px solid #333">${frame(url)}</dialog>
      <script>dialog.showModal()</script>`,
  },
  {
    name: "a frame in a sticky header over a scrolled page",
    page: (url) => `<header style="position: sticky; top: 0; background: white; z-index: 1; padding: 10px 80px">
        ${frame(url)}
      </header>
      <main>${Array.from({ length: 40 }, (_, index) => `<p>Paragraph ${index}</p>`).join("")}</main>
      <script>scrollTo(0, 400)</script>`,
  },
  {
    name: "a frame in a fixed header",
    page: (url) => `<header style="position: fixed; top: 12px; right: 30px; background: white; z-index: 1">
        ${frame(url)}
      </header>
      <main>${Array.from({ length: 40 }, (_, index) => `<p>Paragraph ${index}</p>`).join("")}</main>`,
  },
  {
    name: "a lazy frame far down the page",
    page: (url) => `<h1>Lazy frame</h1><div style="height: 2600px">Above the frame</div>
      <iframe loading="lazy" src="${url}" style="width: 260px; height: 200px; border: 5px solid #999"></iframe>
      <div style="height: 300px"></div>`,
    isLazy: true,
  },
  ...["open", "closed"].map((mode) => ({
    name: `a frame in ${mode === "open" ? "an" : "a"} ${mode} shadow root in a scrolled pane`,
    page: (url) => `<h1>Framed in a shadow root</h1>${framingHost(mode)}
      <div id="pane" style="height: 300px; width: 500px; overflow: auto; border: 1px solid #999; margin-left: 60px">
        <div style="height: 260px">Above the host</div>
        <framing-host data-frame="${asAttributeValue(frame(url))}"></framing-host>
        <div style="height: 400px"></div>
      </div>
      <script>pane.scrollTop = 200</script>`,
  })),
  // The frame stands in the light tree of a host whose shadow root shows it through a slot in a box that scrolls: out
  // of the box's view at rest, or cut by the box's foot.
  ...["open", "closed"].flatMap((mode) =>
    [
      ["out of its view", 0],
      ["which shows it only in part", 200],
    ].map(([shown, restTop]) => ({
      name: `a frame slotted by ${mode === "open" ? "an" : "a"} ${mode} shadow root into a box that scrolls, ${shown}`,
      page: (url) => `<h1>Slotted frame</h1><script src="/slotting-pane.js"></script>
        <slotting-pane data-mode="${mode}" data-rest-top="${restTop}" style="display: block; margin-left: 60px">
          ${frame(url)}
        </slotting-pane>`,
    })),
  ),
  ...[
    ["a frame that a scrolled pane shows only in part", {}],
    // A line at the foot that tells how far the frame's document is scrolled has changed once the scan is done, and is
    // described where it was found once more.
    [
      "a frame that tells at its foot how far it is scrolled, which a scrolled pane shows only in part",
      { options: "data-progress", alsoPerceived: /^Read to [1-9]/ },
    ],
  ].map(([name, more]) => ({
    name,
    page: (url) => `<h1>Framed in part</h1>
      <div id="pane" style="height: 300px; width: 500px; overflow: auto; border: 1px solid #999; margin-left: 60px">
        <div style="height: 260px">Above the frame</div>
        ${frame(url)}
        <div style="height: 400px"></div>
      </div>
      <script>pane.scrollTop = 120</script>`,
    ...more,
  })),
  {
    name: "a frame within a frame under a zoom",
    // The outer frame is of the inner one's origin.
    page: (url, outerUrl) => {
      const outer = outerUrl(`<h2 style="margin: 0 0 10px">Outer frame</h2>${frame(url)}`);
      return `<h1>Zoomed frames</h1>
        <div style="zoom: 1.4; margin-left: 40px">
          <iframe src="${outer}" style="width: 320px; height: 300px; border: 4px solid #999"></iframe>
        </div>`;
    },
  },
  {
    name: "a frame whose document is a list that the window virtualises",
    page: (url) => `<h1>Virtual list</h1><div style="margin-left: 120px">${frame(url)}</div>`,
    options: "data-virtual",
    // The list hears the scan's scrolling of the frame's window and mounts the rows there, and mounts a row again only
    // once the frame's window is put back where the row was found.
  },
];

/** Every frame of the page that shows the form. */
async function formFrames(page) {
  const frames = [];
  for (const each of page.frames()) {
    if (await each.evaluate(() => !!document.getElementById("form")).catch(() => false)) frames.push(each);
  }
  return frames;
}

/** Adds the tests of every pattern with its frame of `origin`, one of "same-origin", "cross-origin", "cross-site". */
export function testPatterns(origin) {
  const urlIn = ORIGINS.get(origin);
  for (const pattern of PATTERNS) {
    const todo = pattern.todo?.[origin];
    test(
      `the records of ${pattern.name}, ${origin}, hold true, and a press and typing there reach the form`,
      { todo },
      async (t) => {
        const { site, open, service } = await startRig(t);
        let html;
        if (pattern.ownDocument) {
          const own = pattern.page();
          html = origin === "same-origin" ? own : frame(urlIn(site, site.page(own)), "width: 600px; height: 320px");
        } else {
          const url = urlIn(site, formPage(site, pattern.options));
          html = pattern.page(url, (outer) => urlIn(site, site.page(outer)));
        }
        const session = await open(html);
        if (!pattern.isLazy) {
          const loaded = async () => (await formFrames(session.page)).length === (pattern.presses ?? 1);
          for (let waited = 0; !(await loaded()); waited += 100) {
            assert.ok(waited < 10_000, "the frames of the form are loaded");
            await new Promise((resolve) => setTimeout(resolve, 100));
          }
          for (const each of await formFrames(session.page)) await pattern.setUp?.(each);
        }

        assert.equal((await session.run([done()])).ok, true);
        const { elements } = service.received("decide")[0].perception;
        const feet = elements.filter(framed("Framed 12"));
        assert.equal(feet.length, pattern.presses ?? 1, "the foot of each form is perceived");
        for (const foot of feet) {
          assert.ok(
            foot.discoveryFrames?.some(({ discoveryScrollY }) => discoveryScrollY > 0),
            "found scrolled",
          );
        }
        if (pattern.alsoPerceived) {
          assert.ok(
            elements.some((element) => framePathOf(element) && pattern.alsoPerceived.test(element.text ?? "")),
            `${pattern.alsoPerceived} is perceived`,
          );
        }
        assert.deepEqual(await checkPerceivedRecords(session.page, elements), []);

        const forms = await formFrames(session.page);
        const presses = feet.flatMap((foot) => {
          const inFrame = (query) => (element) => query(element) && framePathOf(element) === framePathOf(foot);
          return [click(inFrame(framed("Framed 12"))), typeText(inFrame(field), "Written in a frame")];
        });
        assert.equal((await session.run([presses, done()])).ok, true);
        const outcomes = recordedOutcomes(service);
        assert.ok(
          outcomes.length === presses.length && outcomes.every((outcome) => outcome.startsWith("ok:")),
          `${outcomes}`,
        );
        assert.equal(forms.length, feet.length);
        for (const form of forms) {
          assert.equal(await form.title(), "Pressed 12");
          assert.equal(await form.evaluate(() => document.querySelector("input").value), "Written in a frame");
        }
      },
    );
  }
}
