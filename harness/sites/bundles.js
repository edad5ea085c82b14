// Widget libraries that npm ships as ES modules, bundled for a page into one script under the build folder, which the
// site serves under /bundles/. Each is bundled once per process, at the first test that asks for it.

import path from "node:path";
import { fileURLToPath } from "node:url";

export const BUNDLE_DIRECTORY = fileURLToPath(new URL("../../build/page-bundles", import.meta.url));

const pending = new Map();

/** Bundles the `modules` (package names) into /bundles/<name>.js, and resolves with that path on the site. */
export function bundleModules(name, modules) {
  if (!pending.has(name)) pending.set(name, build(name, modules));
  return pending.get(name);
}

async function build(name, modules) {
  const { build: bundle } = await import("esbuild");
  await bundle({
    stdin: { contents: modules.map((module) => `import ${JSON.stringify(module)};`).join("\n"), resolveDir: "." },
    absWorkingDir: fileURLToPath(new URL("../..", import.meta.url)),
    bundle: true,
    format: "esm",
    logLevel: "silent",
    outfile: path.join(BUNDLE_DIRECTORY, `${name}.js`),
  });
  return `/bundles/${name}.js`;
}
