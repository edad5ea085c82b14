// Widgets that npm ships as modules only, bundled for the pages on first use into the build folder, once a process.

import path from "node:path";
import { fileURLToPath } from "node:url";
import * as esbuild from "esbuild";

const REPOSITORY = fileURLToPath(new URL("../..", import.meta.url));
const OUTPUT = path.join(REPOSITORY, "build", "site-bundles");

/** Name to the module source that the bundle runs: each puts what the pages use on the window. */
const BUNDLES = {
  monaco: 'import * as monaco from "monaco-editor/editor/editor.api.js"; window.monaco = monaco;',
};

const built = new Map();

/** The directory that holds the bundle `name` as `<name>.js` and `<name>.css`, once it is built. */
export function bundleDirectory(name) {
  if (!built.has(name)) built.set(name, build(name));
  return built.get(name);
}

export const bundleNames = () => Object.keys(BUNDLES);

async function build(name) {
  const directory = path.join(OUTPUT, name);
  await esbuild.build({
    stdin: { contents: BUNDLES[name], resolveDir: REPOSITORY },
    bundle: true,
    format: "iife",
    minify: true,
    outfile: path.join(directory, `${name}.js`),
    loader: { ".ttf": "file" },
    logLevel: "error",
  });
  return directory;
}
