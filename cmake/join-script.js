// Joins a page script and the fragments it imports into one self-contained function expression.
//
// A page script is an ES module under src/<module>/js/ whose default export is a function. A module without a default
// export is a fragment. Both keep to the forms that can be joined without a parser, each starting a line:
//
//   import { a, b as c } from "./relative.js";
//   export const|function|async function|class name ...
//   export default [async] function ...
//
// Each module keeps a scope of its own. Its top level runs anew, in strict mode, at every call of the joined function,
// so state that must outlive a call belongs in the container object.
//
// The joined function carries no comments and no layout (see `withoutLayout`).

import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { transformSync } from "esbuild";

const IMPORT = /^import\s*\{([^}]*)\}\s*from\s*"(\.[^"]+)";\n/gm;
const NAMED_EXPORT = /^export ((?:const|class|(?:async )?function\*?) ([\w$]+))/gm;
const DEFAULT_EXPORT = /^export default /m;

export function isScript(file) {
  return DEFAULT_EXPORT.test(readFileSync(file, "utf8"));
}

/**
 * Every script first keeps or finds the page's built-ins (see builtins.js), and its modules see the globals that a page
 * replaces as they were kept.
 */
const BUILTINS = fileURLToPath(new URL("../src/browser_assets/js/common/builtins.js", import.meta.url));
export const SHADOWED = [
  ..."JSON Object Array Symbol Reflect Math Map Set WeakMap WeakSet CSS".split(" "),
  ..."Number String Boolean Date RegExp Error Function Proxy Promise".split(" "),
];
export const SHADOWED_FUNCTIONS = [
  ..."parseInt parseFloat isFinite isNaN encodeURIComponent decodeURIComponent".split(" "),
  "getComputedStyle",
];

export function joinScript(file) {
  const { linker, builtins, entry } = linkScript(file);
  if (!entry.exports.includes("$default")) throw new Error(`${file}: a page script needs a default export`);
  const call = `return ${builtins.name}.callEntry($builtins, ${entry.name}.$default, this, arguments);`;
  return withoutLayout(["function () {", '"use strict";', ...linker.definitions, call, "}"].join("\n"));
}

/** The file of each module that `joinScript(file)` joins, by the name that the joined function gives it. */
export function joinedModules(file) {
  return new Map([...linkScript(file).linker.modules].map(([path, module]) => [module.name, path]));
}

function linkScript(file) {
  const linker = new Linker();
  const builtins = linker.link(BUILTINS);
  const shadows = `const { ${[...SHADOWED, ...SHADOWED_FUNCTIONS].join(", ")} } = $builtins;`;
  linker.definitions.push(`const $builtins = ${builtins.name}.builtins();`, shadows);
  return { linker, builtins, entry: linker.link(resolve(file)) };
}

/**
 * The same function, printed without its comments and layout. A script is sent to the page, and read there, at every
 * call, and the comments and indentation of the fragments that it joins are about half of its text: the call that
 * checks a located element is 155 KB joined and 81 KB printed so. In this mode esbuild's printer rewrites no syntax and
 * renames only a local that shadows a name of an outer scope, with all its uses, so the function runs as written.
 */
function withoutLayout(joined) {
  const { code } = transformSync(`(${joined})`, { minifyWhitespace: true, legalComments: "none" });
  const expression = /^\((function\(\)\{[^]*\})\);\n$/.exec(code);
  if (!expression) throw new Error(`the printer did not answer one function expression: ${code.slice(0, 80)}`);
  return expression[1];
}

class Linker {
  /** One statement a module, each after those it imports. */
  definitions = [];
  /** File to {name, exports}, in the order linked. */
  modules = new Map();
  #inProgress = new Set();

  link(file) {
    if (this.modules.has(file)) return this.modules.get(file);
    if (this.#inProgress.has(file)) throw new Error(`${file}: import cycle`);
    this.#inProgress.add(file);

    const exports = [];
    const body = readFileSync(file, "utf8")
      .replace(IMPORT, (_, bindings, path) => this.#bindImport(file, bindings, path))
      .replace(NAMED_EXPORT, (_, declaration, name) => {
        exports.push(name);
        return declaration;
      })
      .replace(DEFAULT_EXPORT, () => {
        exports.push("$default");
        return "const $default = ";
      });
    const unsupported = body.match(/^(?:import|export)\b.*/m);
    if (unsupported) throw new Error(`${file}: cannot join "${unsupported[0]}"`);

    const module = { name: `$module${this.definitions.length}`, exports };
    this.definitions.push(`const ${module.name} = (() => {\n${body}\nreturn { ${exports.join(", ")} };\n})();`);
    this.modules.set(file, module);
    return module;
  }

  #bindImport(importer, bindings, path) {
    const imported = this.link(resolve(dirname(importer), path));
    const pairs = (bindings.match(/[\w$]+(?:\s+as\s+[\w$]+)?/g) ?? []).map((binding) => binding.split(/\s+as\s+/));
    for (const [name] of pairs) {
      if (!imported.exports.includes(name)) throw new Error(`${importer}: ${path} does not export ${name}`);
    }
    return `const { ${pairs.map((pair) => pair.join(": ")).join(", ")} } = ${imported.name};\n`;
  }
}
