// A web site on the loopback interface: the pages in pages/, widgets from npm under /vendor/, and whatever a test adds.

import { readFile } from "node:fs/promises";
import http from "node:http";
import path from "node:path";
import { text } from "node:stream/consumers";
import { fileURLToPath } from "node:url";
import { listen } from "../loopback.js";

const directory = (relative) => fileURLToPath(new URL(relative, import.meta.url));

/** URL prefixes and the directories behind them; the first that fits is used. */
const MOUNTS = [
  ["/vendor/choices/", directory("../../node_modules/choices.js/public/assets")],
  ["/vendor/jquery/", directory("../../node_modules/jquery/dist")],
  ["/vendor/select2/", directory("../../node_modules/select2/dist")],
  ["/vendor/shoelace/", directory("../../node_modules/@shoelace-style/shoelace/cdn")],
  ["/vendor/sortablejs/", directory("../../node_modules/sortablejs")],
  ["/vendor/tom-select/", directory("../../node_modules/tom-select/dist")],
  ["/vendor/easymde/", directory("../../node_modules/easymde/dist")],
  ["/vendor/tippy/", directory("../../node_modules/tippy.js/dist")],
  ["/vendor/popper/", directory("../../node_modules/@popperjs/core/dist/umd")],
  ["/vendor/ag-grid/", directory("../../node_modules/ag-grid-community/dist")],
  ["/vendor/virtual-select/", directory("../../node_modules/virtual-select-plugin/dist")],
  ["/vendor/slickgrid/", directory("../../node_modules/slickgrid/dist")],
  ["/vendor/tabulator/", directory("../../node_modules/tabulator-tables/dist")],
  ["/vendor/clusterize/", directory("../../node_modules/clusterize.js")],
  ["/vendor/flatpickr/", directory("../../node_modules/flatpickr/dist")],
  ["/vendor/quill/", directory("../../node_modules/quill/dist")],
  ["/vendor/react-virtualized/", directory("../../node_modules/react-virtualized/dist")],
  ["/", directory("pages")],
];

const CONTENT_TYPES = {
  ".css": "text/css",
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".svg": "image/svg+xml",
};

export class Site {
  /** Every request so far, as `{ method, url, headers, body }`. */
  requests = [];
  #routes = new Map();
  #listeners;

  static async start() {
    const site = new Site();
    const serve = () => listen(http.createServer((request, response) => site.#serve(request, response)));
    site.#listeners = await Promise.all([serve(), serve()]);
    return site;
  }

  /** `location` is a path, or another URL of this site. */
  url(location) {
    return this.#at(`127.0.0.1:${this.#listeners[0].port}`, location);
  }

  /** The same page on another port. As a frame it is cross-origin, but in its parent's process. */
  crossOriginUrl(location) {
    return this.#at(`127.0.0.1:${this.#listeners[1].port}`, location);
  }

  /** The same page on another site. As a frame it has a process of its own. */
  crossSiteUrl(location) {
    return this.#at(`localhost:${this.#listeners[0].port}`, location);
  }

  /** The same page under a name that only an upstream proxy of the harness can resolve. */
  proxiedUrl(location) {
    return this.#at(`site.galvertine.test:${this.#listeners[0].port}`, location);
  }

  /** Serves `html`, which needs no doctype, and returns its URL. */
  page(html, pathname = `/inline/${this.#routes.size + 1}`) {
    return this.route(pathname, (_request, response) => {
      response.writeHead(200, { "content-type": CONTENT_TYPES[".html"] }).end(`<!doctype html>${html}`);
    });
  }

  /** Passes requests for `pathname` to `handler(request, response)`, and returns its URL. */
  route(pathname, handler) {
    this.#routes.set(pathname, handler);
    return this.url(pathname);
  }

  async close() {
    await Promise.all(this.#listeners.map(({ close }) => close()));
  }

  #at(host, location) {
    const { pathname, search, hash } = new URL(location, "http://any");
    return `http://${host}${pathname}${search}${hash}`;
  }

  async #serve(incoming, response) {
    const { method, url, headers } = incoming;
    const body = await text(incoming).catch(() => undefined);
    if (body === undefined) return; // The browser went away.
    const request = { method, url, headers, body };
    this.requests.push(request);
    await (this.#routes.get(pathnameOf(request)) ?? serveFile)(request, response);
  }
}

/**
 * Widgets shipped as ES modules, each bundled for the page on its first request: the URL and the modules it imports.
 * The styles that a bundle's modules import are served beside it, under the same name ending in ".css". A bundle is
 * kept in memory for the life of the process.
 */
const BUNDLES = new Map([
  ["/vendor/bundles/vaadin.js", ["@vaadin/combo-box", "@vaadin/grid", "@vaadin/grid/vaadin-grid-sort-column.js"]],
  ["/vendor/bundles/monaco.js", ["./harness/sites/pages/monaco-global.js"]],
  ["/vendor/bundles/react-window.js", ["./harness/sites/pages/react-window-app.js"]],
  ["/vendor/bundles/virtual-lists.js", ["./harness/sites/pages/virtual-lists-app.js"]],
  ["/vendor/bundles/tanstack.js", ["./harness/sites/pages/tanstack-global.js"]],
  ["/vendor/bundles/lit.js", ["./harness/sites/pages/lit-global.js"]],
  ["/vendor/bundles/codemirror.js", ["./harness/sites/pages/codemirror-global.js"]],
  ["/vendor/bundles/vue-scroller.js", ["./harness/sites/pages/vue-scroller-app.js"]],
  ["/vendor/bundles/datatables.js", ["./harness/sites/pages/datatables-app.js"]],
  ["/vendor/bundles/radix-select.js", ["./harness/sites/pages/radix-select-app.js"]],
  ["/vendor/bundles/lanes-board.js", ["./harness/sites/pages/lanes-board-app.js"]],
  ["/vendor/bundles/fluent-list.js", ["./harness/sites/pages/fluent-list-app.js"]],
  ["/vendor/bundles/react-data-grid.js", ["./harness/sites/pages/react-data-grid-app.js"]],
  ["/vendor/bundles/mui-data-grid.js", ["./harness/sites/pages/mui-data-grid-app.js"]],
  ["/vendor/bundles/react-aria.js", ["./harness/sites/pages/react-aria-app.js"]],
  ["/vendor/bundles/react-select.js", ["./harness/sites/pages/react-select-app.js"]],
  ["/vendor/bundles/antd.js", ["./harness/sites/pages/antd-app.js"]],
  ["/vendor/bundles/element-plus.js", ["./harness/sites/pages/element-plus-app.js"]],
  ["/vendor/bundles/headless-ui.js", ["./harness/sites/pages/headless-ui-app.js"]],
  ["/vendor/bundles/mantine.js", ["./harness/sites/pages/mantine-app.js"]],
  ["/vendor/bundles/downshift.js", ["./harness/sites/pages/downshift-app.js"]],
  ["/vendor/bundles/material-web.js", ["./harness/sites/pages/material-web-app.js"]],
  ["/vendor/bundles/spectrum.js", ["./harness/sites/pages/spectrum-app.js"]],
  ["/vendor/bundles/ionic.js", ["./harness/sites/pages/ionic-app.js"]],
]);
const bundled = new Map();

function bundle(pathname) {
  const name = pathname.replace(/\.css$/, ".js");
  const modules = BUNDLES.get(name);
  if (!modules) return undefined;
  if (!bundled.has(name)) {
    const build = import("esbuild").then(({ build }) =>
      build({
        stdin: {
          contents: modules.map((module) => `import ${JSON.stringify(module)};`).join("\n"),
          resolveDir: directory("../.."),
        },
        bundle: true,
        format: "esm",
        write: false,
        outdir: "bundle",
        loader: { ".ttf": "dataurl" },
        logLevel: "silent",
      }),
    );
    bundled.set(name, build);
  }
  const extension = path.extname(pathname);
  return bundled
    .get(name)
    .then(({ outputFiles }) => outputFiles.find((output) => path.extname(output.path) === extension).contents);
}

/** Parsing resolves every "..", so the result cannot lead out of a directory. */
const pathnameOf = ({ url }) => new URL(`http://any${url}`).pathname;

async function serveFile(request, response) {
  const pathname = pathnameOf(request);
  const [prefix, root] = MOUNTS.find(([prefix]) => pathname.startsWith(prefix));
  const content = await (bundle(pathname) ?? readFile(path.join(root, pathname.slice(prefix.length)))).catch(
    () => undefined,
  );
  if (!content) return response.writeHead(404, { "content-type": "text/plain" }).end("Not found");
  response.writeHead(200, { "content-type": CONTENT_TYPES[path.extname(pathname)] ?? "application/octet-stream" });
  response.end(content);
}
