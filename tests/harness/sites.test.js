import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, test } from "node:test";
import { promisify } from "node:util";
import { Browsers } from "../../harness/sdk-host/index.js";
import { Site, startProxy } from "../../harness/sites/index.js";

const browsers = new Browsers();
const [site, browser] = await Promise.all([Site.start(), browsers.launch()]);
after(() => Promise.all([site.close(), browsers.closeAll()]));

const curl = async (...args) => (await promisify(execFile)("curl", ["-sSf", "--noproxy", "", ...args])).stdout;

test("the pages and their widgets work without the network", async () => {
  const page = await browser.newPage();
  const troubles = [];
  page.on("pageerror", (error) => troubles.push(error.message));
  page.on("request", (request) => /^http:\/\/127\.0\.0\.1:|^data:/.test(request.url()) || troubles.push(request.url()));

  await page.goto(site.url("/order.html"));
  await page.getByLabel("Name").fill("Ada");
  await page.getByText("Place order").click();
  await page.getByRole("cell", { name: "Ada" }).waitFor();
  assert.ok(site.requests.some(({ url }) => url.startsWith("/thanks.html?name=Ada")));

  await page.goto(site.url("/tom-select.html"));
  await page.locator(".ts-control").click();
  await page.locator(".ts-dropdown").getByText("Kenya").click();
  assert.equal(await page.inputValue("#country"), "ke");

  await page.goto(site.url("/sortable.html"));
  assert.equal(await page.evaluate(`Sortable.get(document.getElementById("steps")).toArray().length`), 3);

  await page.goto(site.url("/shoelace.html"));
  await page.locator("#name input").fill("Ada");
  await page.locator("#save").click();
  assert.equal(await page.textContent("#saved"), "Ada, , false");
  assert.deepEqual(troubles, []);
});

test("a cross-site frame has its own process, and a cross-origin one does not", async () => {
  const inner = site.page("inner");
  const urls = [inner, site.crossOriginUrl(inner), site.crossSiteUrl(inner)];
  const page = await browser.newPage();
  await page.goto(site.page(urls.map((url) => `<iframe src="${url}"></iframe>`).join("")));
  const readable = await page.$$eval("iframe", (frames) => frames.map((frame) => frame.contentDocument !== null));
  assert.deepEqual(readable, [true, false, false]);
  const { targetInfos } = await (await browser.newBrowserCDPSession()).send("Target.getTargets");
  assert.deepEqual(
    targetInfos.filter(({ type }) => type === "iframe").map(({ url }) => url),
    [urls[2]],
  );
});

test("no file outside the site is served", async () => {
  for (const path of ["/../site.js", "/%2e%2e/site.js", "/..%2fsite.js"]) {
    await assert.rejects(curl("--proxy", "", "--path-as-is", site.url("/") + path.slice(1)), /404/);
  }
});

const PROXY_CASES = [
  ["http", "http", []],
  ["http", "http", ["--proxytunnel"]],
  ["https", "https", ["--proxytunnel", "--proxy-insecure"]],
  ["socks4", "socks4a", []],
  ["socks5", "socks5h", []],
];
for (const [scheme, curlScheme, options] of PROXY_CASES) {
  test(`the ${[scheme, "proxy", ...options].join(" ")} serves only its own user`, async (t) => {
    const proxy = await startProxy(scheme);
    t.after(() => proxy.close());
    const url = site.proxiedUrl(site.page("behind the proxy"));
    const fetchThrough = (proxyUrl, url) => curl("--proxy", proxyUrl.replace(scheme, curlScheme), ...options, url);

    assert.match(await fetchThrough(proxy.url, url), /behind the proxy/);
    await assert.rejects(fetchThrough(proxy.url.replace("user:", "stranger:"), url));
    assert.deepEqual(proxy.requests, [{ username: "user", target: new URL(url).host }]);
    assert.deepEqual(proxy.refused, ["stranger"]);
    if (scheme !== "socks4") await assert.rejects(fetchThrough(proxy.url.replace("word@", "ward@"), url));
    await assert.rejects(fetchThrough(proxy.url, "http://nothing.test:1/"));
  });
}
