// Sessions in the managed browser: sharing, emulation, failing closed and shutting down.

import assert from "node:assert/strict";
import { once } from "node:events";
import { setTimeout as delay } from "node:timers/promises";
import { test } from "node:test";
import { encodeFrame, startRig } from "../../harness/testing/index.js";

const inLocale = (locale) => ({ browser: { contextOptions: { locale } } });

/** The fingerprint probe launches a browser too, but without arguments. */
const isManagedLaunch = ({ method, params }) => method === "launch" && "args" in params.args[0];

test("sessions of one locale share a browser, which closes with the last of them", async (t) => {
  const { host, open, assertNothingHeld } = await startRig(t);
  const launches = host.intercept.record(isManagedLaunch);

  const first = await open("<title>first</title>", inLocale("en-GB"));
  const second = await open("<title>second</title>", inLocale("en-GB"));
  const browser = first.page.context().browser();
  assert.equal(launches.length, 1);
  assert.deepEqual(browser.contexts(), [first.page.context(), second.page.context()]);

  const french = await open("<title>third</title>", inLocale("fr-FR"));
  assert.equal(launches.length, 2);
  assert.ok(launches[1].params.args[0].args.includes("--lang=fr-FR"));

  await Promise.all([first.page.waitForEvent("close"), first.session.close()]);
  assert.equal(await second.page.title(), "second");
  await second.session.close();
  assert.equal(browser.isConnected(), false);
  assert.deepEqual(await second.session.close(), { ok: true });

  assert.equal(await french.page.title(), "third");
  await french.session.close();
  await assertNothingHeld();
});

test("a navigation-only session navigates, but gets no init script and no agent", async (t) => {
  const { host, site, open } = await startRig(t);
  const initScripts = host.intercept.record("addInitScript");

  const { session } = await open("<p>start</p>", { browser: { capabilityMode: "navigation-only" } });
  const url = site.page("<title>next</title>");
  assert.deepEqual(await session.go(url), { ok: true, url, title: "next" });
  assert.equal(initScripts.length, 0);
  for (const method of ["run", "step", "check", "extract", "retrieve"]) {
    await assert.rejects(session[method]("anything"), {
      code: "CAPABILITY_UNAVAILABLE",
      message: `${method} is unavailable in a navigationOnly session`,
    });
  }

  await open("<p>for an agent</p>");
  assert.equal(initScripts.length, 3);
});

test("an attached page gets the page scripts now and after a navigation, and outlives its session", async (t) => {
  const { site, attach, assertNothingHeld } = await startRig(t);
  const { session, page } = await attach("<p>mine</p>");
  const hasContainer = () => Object.getOwnPropertySymbols(window).some((key) => key.description.startsWith("aq7-"));

  assert.ok(await page.evaluate(hasContainer));
  await session.go(site.page("<p>next</p>"));
  assert.ok(await page.evaluate(hasContainer));

  await session.close();
  assert.equal(await page.textContent("p"), "next");
  await assertNothingHeld();
});

test("the first script of a page and of a cross-site frame already sees the emulation", async (t) => {
  const { site, open } = await startRig(t);
  const witness = `<script>
    const { locale, timeZone } = Intl.DateTimeFormat().resolvedOptions();
    window.seen = { language: navigator.language, locale, timeZone, headless: /Headless/.test(navigator.userAgent) };
    window.seenScreen = [screen.width, screen.height];
  </script>`;
  const frameUrl = site.crossSiteUrl(site.page(witness));
  const contextOptions = { locale: "de-DE", timezoneId: "Europe/Berlin", screen: { width: 1600, height: 900 } };

  const { page } = await open(`${witness}<iframe src="${frameUrl}"></iframe>`, { browser: { contextOptions } });
  await page.waitForLoadState("load");

  const expected = { language: "de-DE", locale: "de-DE", timeZone: "Europe/Berlin", headless: false };
  assert.deepEqual(await page.evaluate("[seen, seenScreen]"), [expected, [1600, 900]]);
  assert.deepEqual(await page.frame({ url: frameUrl }).evaluate("seen"), expected);
});

test("an option that the runtime owns is refused before anything is launched", async (t) => {
  const { host, assertNothingHeld } = await startRig(t);
  const launches = host.intercept.record("launch");

  await assert.rejects(host.startSession({ browser: { contextOptions: { userAgent: null } } }), {
    code: "BAD_REQUEST",
    message: "invalid request parameters: contextOptions.userAgent is managed by Galvertine and cannot be overridden",
  });
  assert.equal(launches.length, 0);
  await assertNothingHeld();
});

test("untrusted events close the browser once, and the next start launches another", async (t) => {
  const { host, open, assertNothingHeld } = await startRig(t);
  const subscriptions = host.intercept.record("bridge/subscribe");
  const closes = host.intercept.record("Browser.close");
  const launches = host.intercept.record(isManagedLaunch);
  const victim = await open("<p>victim</p>");
  const closed = once(victim.page.context().browser(), "disconnected");

  const forged = { subscriptionId: subscriptions[0].params.subscriptionId, event: "Page.crashed", args: [{}] };
  host.runtime.notify("bridge/event", forged);
  host.runtime.notify("bridge/event", forged);
  await closed;

  const successor = await open("<title>successor</title>");
  assert.equal(launches.length, 2);
  await assert.rejects(victim.session.go(successor.page.url()), {
    code: "BROWSER_ERROR",
    message: "managed browser policy failed: the session's browser has closed; close the session and start a new one",
  });
  await victim.session.close();
  assert.equal(await successor.page.title(), "successor");
  await successor.session.close();
  assert.equal(closes.length, 1);
  await assertNothingHeld();
});

test("nothing that a page does to its own events costs a tab or the shared browser", async (t) => {
  const { host, site, open, logs } = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  const mischief = `<script>
    window.mischief = (async () => {
      await new Promise((resolve) => addEventListener("load", resolve));
      document.body.insertAdjacentHTML("beforeend", "<div>".repeat(100));
      document.body.setAttribute("a".repeat(600), "cut \\ud83d");
      await fetch("/nothing", { headers: { constructor: "x", prototype: "y" } });
    })();
  </script>${"<div>".repeat(100)}${"</div>".repeat(100)}`;
  const frameUrl = site.crossSiteUrl(site.page(mischief));
  const tabUrl = site.page(
    "<script>document.title = Intl.DateTimeFormat().resolvedOptions().timeZone</script>",
    "/tab",
  );
  const browser = { contextOptions: { timezoneId: "Asia/Tokyo" } };
  const bystander = await open("<p>bystander</p>");
  const { session, page } = await open(
    `<a href="${tabUrl}" target="_blank">tab</a><iframe src="${frameUrl}"></iframe>${mischief}`,
    { browser },
  );
  await page.evaluate("mischief");
  await page.frame({ url: frameUrl }).evaluate("mischief");

  const policyAnswered = new Promise((resolve) => {
    const answer = (_request, proceed) => proceed().finally(resolve);
    host.intercept.add("Animation.enable", answer, { times: 1 });
  });
  const [tab] = await Promise.all([page.context().waitForEvent("page"), page.click("a")]);
  await policyAnswered;
  await tab.waitForLoadState();
  assert.equal(await tab.title(), "Asia/Tokyo");
  assert.doesNotMatch(site.requests.find(({ url }) => url === "/tab").headers["user-agent"], /Headless/);

  const next = site.page("<title>next</title>");
  assert.equal((await session.go(next)).title, "next");
  assert.equal((await bystander.session.go(next)).title, "next");
  assert.equal(tab.isClosed(), false);
  await host.stop();
  const complaints = (await logs()).filter(
    ({ level, fields }) => level === "ERROR" || /discarding the target/.test(fields.message),
  );
  assert.deepEqual(complaints, []);
});

test("a navigation in progress holds its id and its session, and is not answered once cancelled", async (t) => {
  const { host, site, open } = await startRig(t);
  const [busy, other] = [await open("<p>busy</p>"), await open("<p>other</p>")];
  const [heldUrl, queuedUrl, otherUrl] = ["held", "queued", "other"].map((title) =>
    site.page(`<title>${title}</title>`),
  );
  const navigations = host.intercept.record("goto");
  const visited = () => navigations.map(({ params }) => params.args[0]);
  const id = 700; // Beyond those that the host hands out.
  const go = encodeFrame({
    jsonrpc: "2.0",
    id,
    method: "browser/go",
    params: { sessionId: busy.session.id, url: heldUrl },
  });

  const navigation = host.intercept.hold("goto");
  host.runtime.writeRaw(go);
  await navigation.reached;

  const refusal = host.runtime.expectReply(id);
  host.runtime.writeRaw(go);
  await assert.rejects(refusal, { code: "BAD_REQUEST", message: `duplicate active request ID: ${id}` });

  const queued = busy.session.go(queuedUrl);
  assert.equal((await other.session.go(otherUrl)).title, "other");
  assert.deepEqual(visited(), [heldUrl, otherUrl]);

  // Nobody expects another reply to the id, so the host would report one as a violation.
  host.runtime.notify("runtime/cancel", { id });
  navigation.resume();
  assert.equal((await queued).title, "queued");
});

test("a start that is cancelled gives its browser back", async (t) => {
  const { host, assertNothingHeld } = await startRig(t);
  const cancel = new AbortController();
  const timeout = host.intercept.hold("setDefaultNavigationTimeout");

  const start = host.startSession({}, { signal: cancel.signal });
  await timeout.reached;
  cancel.abort();
  await assert.rejects(start, { name: "AbortError" });
  timeout.resume();
  await assertNothingHeld();
});

test("shutdown closes the browser of the live sessions", async (t) => {
  const { host, open } = await startRig(t);
  const [{ page }] = [await open("<p>one</p>"), await open("<p>two</p>")];
  const browser = page.context().browser();

  assert.deepEqual(await host.shutdown(), { ok: true });
  assert.deepEqual(await host.runtime.exited, { code: 0, signal: null });
  assert.equal(browser.isConnected(), false);
  assert.deepEqual(host.held(), { references: {}, subscriptions: [], cdpSessions: 0, browsers: 0 });
});

test("at the end of its input the runtime exits and leaves the browser to the SDK", async (t) => {
  const { host, open } = await startRig(t);
  await open("<p>one</p>");
  await open("<p>two</p>");

  host.runtime.endInput();
  assert.deepEqual(await host.runtime.exited, { code: 0, signal: null });
  assert.equal(host.held().browsers, 1);
});

test("an SDK that never answers the releases of a closing session holds up the next start for seconds at most", async (t) => {
  const { host, open, assertNothingHeld } = await startRig(t);
  const { session } = await open("<title>first</title>");
  const unanswered = [];
  let firstHeld;
  const held = new Promise((resolve) => (firstHeld = resolve));
  const stopHolding = host.intercept.add("bridge/release", (_request, proceed) => {
    firstHeld();
    return new Promise((resolve) => unanswered.push(() => resolve(proceed())));
  });

  const closing = session.close().finally(stopHolding);
  await held;
  const started = performance.now();
  const successor = await Promise.race([
    open("<title>second</title>"),
    delay(20_000, undefined, { ref: false }).then(() => assert.fail("the start waited for the closing session")),
  ]);
  assert.ok(performance.now() - started < 10_000, `the start took ${performance.now() - started} ms`);
  assert.deepEqual(await closing, { ok: true });
  assert.equal(await successor.page.title(), "second");
  assert.ok(unanswered.length >= 2);

  // What the SDK answers late is still given back.
  for (const answer of unanswered) answer();
  await successor.session.close();
  await assertNothingHeld();
});
