// What "session/start" takes from the environment: the Chrome executable and the upstream proxies.

import assert from "node:assert/strict";
import { once } from "node:events";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import { CHROME_PATH, selfSignedCertificate, startProxy, startRig } from "../../harness/testing/index.js";

/** The first word reads the same however the rest is escaped. */
const SECRET = "hunter2";
const PASSWORD = `${SECRET} +@:/%`;
const THROUGH_PROXY = { browser: { useProxy: true } };

async function temporaryFile(t, content, mode) {
  const directory = await mkdtemp(path.join(tmpdir(), "galvertine-launch-"));
  t.after(() => rm(directory, { recursive: true }));
  const file = path.join(directory, "file");
  await writeFile(file, content, { mode });
  return file;
}

async function upstream(t, scheme, options) {
  const proxy = await startProxy(scheme, options);
  t.after(proxy.close);
  return proxy;
}

async function assertPortIsShut(server) {
  const socket = net.connect(Number(new URL(server).port), "127.0.0.1");
  await assert.rejects(
    once(socket, "connect").then(() => socket.destroy()),
    { code: "ECONNREFUSED" },
  );
}

async function portIsShut(server) {
  const socket = net.connect(Number(new URL(server).port), "127.0.0.1");
  try {
    await once(socket, "connect");
    return false;
  } catch (error) {
    return error.code === "ECONNREFUSED";
  } finally {
    socket.destroy();
  }
}

/** For what no event announces: tries for at most five seconds. */
async function eventually(condition, what) {
  for (const deadline = Date.now() + 5000; Date.now() < deadline;) {
    if (await condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  assert.fail(`waited in vain for ${what}`);
}

/** The site refuses the upgrade, but a browser asks its proxy for a tunnel to find that out. */
function tryWebSocket() {
  return new Promise((resolve) => (new WebSocket(`ws://${location.host}/socket`).onerror = () => resolve()));
}

for (const scheme of ["http", "https", "socks4", "socks5"]) {
  test(`pages load through an authenticated ${scheme} proxy, whose credentials stay in the runtime`, async (t) => {
    const certificate = await selfSignedCertificate("localhost");
    const password = scheme === "socks4" ? "" : PASSWORD;
    const accepts = (given) =>
      /^ada-session-[0-9a-f-]{12}$/.test(given.username) && (given.password ?? "") === password;
    const proxy = await upstream(t, scheme, { username: "ada", password, certificate, accepts });
    const { host, site, open, logs, logDirectory } = await startRig(t, {
      env: {
        GALVERTINE_PROXY: proxy.url,
        GALVERTINE_LOG_LEVEL: "debug",
        SSL_CERT_FILE: await temporaryFile(t, certificate.cert),
      },
    });
    const requests = host.intercept.record();
    const url = site.proxiedUrl(site.page("<title>proxied</title>"));
    const usernames = () => new Set(proxy.requests.map(({ username }) => username));

    const first = await open(url, THROUGH_PROXY);
    await first.page.evaluate(tryWebSocket);
    assert.equal(await first.page.title(), "proxied");
    assert.equal(site.requests.find((request) => request.url === "/socket").headers.upgrade, "websocket");
    assert.equal(usernames().size, 1);

    const second = await open(url, THROUGH_PROXY);
    assert.equal(usernames().size, 2);
    assert.deepEqual(proxy.refused, []);
    assert.ok(site.requests.every(({ headers }) => !("proxy-authorization" in headers)));

    const offered = requests.flatMap(({ method, params }) => (method === "newContext" && params.args[0].proxy) || []);
    assert.equal(offered.length, 2);
    for (const { server, ...credentials } of offered) {
      assert.match(server, /^http:\/\/127\.0\.0\.1:\d+$/);
      assert.deepEqual(credentials, {});
    }

    await first.session.close();
    await assertPortIsShut(offered[0].server);
    assert.equal((await second.session.go(url)).title, "proxied");

    await host.stop();
    const textLog = await readFile(path.join(logDirectory, "galvertine.log"), "utf8");
    const said = JSON.stringify([requests, await logs(), textLog, host.runtime.stderr]);
    for (const hidden of [SECRET, "ada-session-", proxy.server]) assert.ok(!said.includes(hidden), hidden);
  });
}

test("a browser that fails closed takes its proxy bridges with it, while its sessions are still open", async (t) => {
  const proxy = await upstream(t, "http", { accepts: () => true });
  const { host, site, open } = await startRig(t, { env: { GALVERTINE_PROXY: proxy.url } });
  const subscriptions = host.intercept.record("bridge/subscribe");
  const contexts = host.intercept.record("newContext");
  const victim = await open(site.proxiedUrl(site.page("<p>victim</p>")), THROUGH_PROXY);
  const [{ server }] = contexts.flatMap(({ params }) => params.args[0].proxy ?? []);
  const closed = once(victim.page.context().browser(), "disconnected");

  const forged = { subscriptionId: subscriptions[0].params.subscriptionId, event: "Page.crashed", args: [{}] };
  host.runtime.notify("bridge/event", forged);
  await closed;

  await eventually(() => portIsShut(server), "the bridge's port to be shut");
  await victim.session.close();
});

test("an https proxy gets no credentials unless its certificate is trusted and names it", async (t) => {
  const [untrusted, misnamed] = await Promise.all(["localhost", "elsewhere.test"].map(selfSignedCertificate));
  const pool = [
    await upstream(t, "https", { certificate: untrusted }),
    await upstream(t, "https", { certificate: misnamed }),
  ];
  const { site, open } = await startRig(t, {
    env: {
      GALVERTINE_PROXY_LIST: pool.map(({ url }) => url).join(),
      SSL_CERT_FILE: await temporaryFile(t, misnamed.cert),
    },
  });
  const url = site.proxiedUrl(site.page("<title>proxied</title>"));

  for (const distrusted of pool) {
    const { session } = await open("about:blank", THROUGH_PROXY);
    await assert.rejects(session.go(url), { code: "BRIDGE_ERROR", message: /ERR_HTTP_RESPONSE_CODE_FAILURE/ });
    assert.deepEqual([distrusted.requests, distrusted.refused], [[], []]);
  }
});

test("a pool of three is used in turn, and a proxy without credentials is handed to the browser as it is", async (t) => {
  const pool = [
    await upstream(t, "http"),
    await upstream(t, "socks5"),
    await upstream(t, "http", { accepts: () => true }),
  ];
  const list = [pool[0].url, pool[1].url, pool[2].server].join();
  const { host, site, open } = await startRig(t, { env: { GALVERTINE_PROXY_LIST: list } });
  const contexts = host.intercept.record("newContext");
  const turns = [];

  for (const name of ["first", "second", "third", "fourth"]) {
    const url = new URL(site.proxiedUrl(site.page("<p>proxied</p>")));
    url.hostname = `${name}.galvertine.test`;
    await open(url.href, THROUGH_PROXY);
    turns.push(pool.findIndex(({ requests }) => requests.some(({ target }) => target === url.host)));
    if (name === "second") await open("<p>direct</p>");
  }
  assert.deepEqual(turns, [0, 1, 2, 0]);
  const managed = contexts.filter(({ params }) => params.args[0].ignoreHTTPSErrors === false); // not the probe's
  const [first, second, direct, third, fourth] = managed.map(({ params }) => params.args[0].proxy?.server);
  assert.deepEqual([direct, third], [undefined, pool[2].server]);
  for (const bridge of [first, second, fourth]) {
    assert.match(bridge, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.ok(pool.every(({ server }) => server !== bridge));
  }
});

test("a SOCKS4 proxy with a password is refused", async (t) => {
  const env = { GALVERTINE_PROXY: `socks4://ada:${SECRET}@127.0.0.1:1` };
  const { open, assertNothingHeld } = await startRig(t, { env });

  await assert.rejects(open("<p>doomed</p>", THROUGH_PROXY), {
    code: "BROWSER_ERROR",
    message: "managed browser policy failed: authenticated SOCKS4 proxies cannot use a password",
  });
  await assertNothingHeld();
});

/** A rig whose Chrome is the real one, except that it runs `script` when asked for its version. */
async function rigWithChrome(t, script) {
  const wrapper = `#!/bin/sh\nif [ "$1" = --version ]; then ${script}; exit; fi\nexec "${CHROME_PATH}" "$@"\n`;
  const executablePath = await temporaryFile(t, wrapper, 0o700);
  const rig = await startRig(t, { env: { CHROME_PATH: executablePath } });
  return { ...rig, executablePath };
}

test("a Chrome that is too old is not launched", async (t) => {
  // Were the runtime's input inherited, `cat` would wait on it and no version would be printed.
  const { host, open } = await rigWithChrome(t, "cat; echo Google Chrome 119.0.6045.199");
  const requests = host.intercept.record();

  await assert.rejects(open("<p>doomed</p>"), {
    code: "BROWSER_ERROR",
    message: "managed browser policy failed: Chrome 119.0.6045.199 is not supported; version 120 or later is required",
  });
  assert.deepEqual(requests, []);
});

test("a Chrome that prints no version is launched to ask for it", async (t) => {
  const { host, open, executablePath } = await rigWithChrome(t, "echo Google Chrome 119.0.6045.199 >&2");
  const calls = host.intercept.record("bridge/call");

  const { page } = await open("<p>running</p>");

  assert.deepEqual(
    calls.slice(0, 3).map(({ method, params }) => [method, ...params.args]),
    [["launch", { executablePath, headless: true }], ["version"], ["close"]],
  );
  const [major] = page.context().browser().version().split(".");
  assert.match(await page.evaluate("navigator.userAgent"), new RegExp(` Chrome/${major}\\.`));
  assert.equal(host.held().browsers, 1);
});

test("a Chrome that hangs over its version is killed, and launched to ask for it", async (t) => {
  const { host, open, executablePath } = await rigWithChrome(t, `echo $$ > "$0.pid"; exec sleep 600`);
  const versions = host.intercept.record("version");

  await open("<p>running</p>");

  const pid = Number(await readFile(`${executablePath}.pid`, "utf8"));
  assert.throws(() => process.kill(pid, 0), { code: "ESRCH" });
  assert.equal(versions.length, 1);
});
