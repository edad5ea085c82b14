// The error of an operation whose page is lost with no other page to go on with: its code, and the part of its message
// that an SDK may match, the bridge code that the SDK itself answered.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { click, done, openPage } from "../../harness/testing/index.js";

const FORM = `<input aria-label="Name"><button onclick="document.title = 'saved'">Save</button>`;

/** The last script of a scan, which needs the collector that an earlier script has put into the document. */
const isScanStep = ({ method, params }) => method === "evaluate" && params.args[1]?.op === "finalize-part";
const isClick = ({ method }) => method === "click";
const LOST = /^native agent operation failed: .*remote RPC error BRIDGE_PAGE_CLOSED: the page is closed$/;

/** `[when the page is closed, what is asked, how it fails]`. */
const CASES = {
  "a run that captures the page": [isScanStep, ({ run }) => run([done()]), { code: "AGENT_ERROR", message: LOST }],
  "a run that clicks": [isClick, ({ run }) => run([click("Save"), done()]), { code: "AGENT_ERROR", message: LOST }],
  "a retrieval": [
    ({ method }) => method === "evaluate",
    ({ session }) => session.retrieve("The name"),
    { code: "OPERATION_FAILED", message: "The retrieval request could not be completed.", data: { retryable: true } },
  ],
};

describe("a page that is closed during", { concurrency: 2 }, () => {
  for (const [label, [when, ask, failure]] of Object.entries(CASES)) {
    test(label, async (t) => {
      const rig = await openPage(t, FORM);
      const closeFirst = async (_request, proceed) => {
        await rig.page.close();
        return proceed();
      };
      rig.host.intercept.add(when, closeFirst, { times: 1 });
      await assert.rejects(ask(rig), failure);
    });
  }
});
