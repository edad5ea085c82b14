// A "session/start" that fails at any of its steps, in a shared browser or in one that it launched.

import assert from "node:assert/strict";
import { test } from "node:test";
import { startRig } from "../../harness/testing/index.js";

const inLocale = (locale) => ({ browser: { contextOptions: { locale } } });

test("a start that fails leaves nothing behind and spares its siblings", async (t) => {
  const { host, site, open, assertHeld, assertNothingHeld } = await startRig(t);
  const sibling = await open("<p>sibling</p>", inLocale("en-US"));
  const browser = sibling.page.context().browser();
  const { subscriptions, cdpSessions, browsers } = host.held();

  async function assertUntouched() {
    // A context that takes over a second to close is not waited for, and its references then go with its browser.
    const strays = browser.contexts().filter((context) => context !== sibling.page.context());
    await Promise.all(strays.map((context) => context.waitForEvent("close")));
    await assertHeld({ subscriptions, cdpSessions, browsers });
    assert.equal((await sibling.session.go(site.page("<title>alive</title>"))).title, "alive");
  }

  /** Fails the `nth` request that matches `filter`, in a start with `locale`, which then fails as `expected`. */
  async function failStart(locale, filter, nth = 1, expected = { code: "BRIDGE_ERROR", message: /injected failure/ }) {
    let seen = 0;
    const matches = typeof filter === "string" ? (r) => [r.name, r.method, r.cdpMethod].includes(filter) : filter;
    host.intercept.fail((request) => matches(request) && ++seen === nth);
    await assert.rejects(open("<p>doomed</p>", inLocale(locale)), expected);
    await assertUntouched();
  }

  for (const locale of ["en-US", "nl-NL"]) {
    await t.test(`an unreachable start URL in ${locale}`, async () => {
      await assert.rejects(open("http://127.0.0.1:1/", inLocale(locale)), {
        code: "BRIDGE_ERROR",
        message: /net::ERR/,
      });
      await assertUntouched();
    });
  }

  const releasesResponse = ({ name, params }) => name === "bridge/release" && params.targets[0]?.kind === "Response";
  const inSharedBrowser = [
    ["bridge/ownProperties"],
    ["Target.getBrowserContexts", 1],
    ["newContext"],
    ["Target.getBrowserContexts", 2],
    ["addInitScript", 1],
    ["addInitScript", 2],
    ["addInitScript", 3],
    ["newPage"],
    ["setDefaultNavigationTimeout"],
    ["goto"],
  ];
  for (const [name, nth = 1] of inSharedBrowser) {
    await t.test(`${name} #${nth} in the shared browser`, () => failStart("en-US", name, nth));
  }
  await t.test("the release of the start URL's response", async () => {
    // The SDK lets go of the response all the same; what counts is that the runtime gives back the rest.
    const refuse = (_request, proceed) => proceed().then(() => Promise.reject(new Error("injected failure")));
    host.intercept.add(releasesResponse, refuse, { times: 1 });
    await assert.rejects(open("<p>doomed</p>", inLocale("en-US")), { code: "BRIDGE_ERROR" });
    await assertUntouched();
  });

  // Where a request is made twice, the first is the fingerprint probe's. The first subscription, to the browser's end,
  // may be refused: the runtime then learns of that end in another way.
  const inNewBrowser = [
    ...["bridge/root", "bridge/get", "launch", "newContext", "newPage"].flatMap((name) => [[name], [name, 2]]),
    ["newBrowserCDPSession"],
    ["bridge/subscribe", 2],
    ["bridge/subscribe", 6],
    ["Target.setAutoAttach"],
  ];
  for (const [name, nth = 1] of inNewBrowser) {
    await t.test(`${name} #${nth} in a new browser`, () => failStart("nl-NL", name, nth));
  }

  // A page that cannot be put under its policy is closed before it runs, and so its start fails.
  const pageClosed = { code: "BRIDGE_ERROR", message: /BRIDGE_PAGE_CLOSED/ };
  for (const command of ["Emulation.setLocaleOverride", "Runtime.runIfWaitingForDebugger"]) {
    await t.test(`${command} for the new page`, () => failStart("en-US", command, 1, pageClosed));
  }
  // Without the browser's own brand lists there is no user agent to give the context.
  const noFingerprint = { code: "BROWSER_ERROR", message: /no committed fingerprint exists for Chrome major \d+$/ };
  for (const name of ["goto", "evaluate"]) {
    await t.test(`the fingerprint probe's ${name}`, () => failStart("nl-NL", name, 1, noFingerprint));
  }

  await sibling.session.close();
  await assertNothingHeld();
});
