import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { joinScript } from "../../cmake/join-script.js";

function joinFiles(t, files) {
  const folder = mkdtempSync(join(tmpdir(), "join-script-"));
  t.after(() => rmSync(folder, { recursive: true }));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  return joinScript(join(folder, "main.js"));
}

test("modules keep their own scopes, are included once, and the receiver and arguments arrive", (t) => {
  const source = joinFiles(t, {
    "log.js": 'const name = "log";\nexport const log = [name];\n',
    "a.js": 'import { log } from "./log.js";\nconst name = "a";\nexport function a() { log.push(name); }\n',
    "main.js": `import { a as run } from "./a.js";\nimport {\n  log,\n} from "./log.js";
export default function (x, y) { run(); return [...log, this, x, y]; } // the end`,
  });
  assert.deepEqual(new Function(`return (${source})`)().call("this", 1, 2), ["log", "a", "this", 1, 2]);
});

test("what cannot be joined fails the build", (t) => {
  const cases = [
    [{ "main.js": 'import { b } from "./a.js";\n', "a.js": "export const a = 1;" }, /does not export b/],
    [{ "main.js": 'import * as a from "./a.js";\n' }, /cannot join "import \* as a/],
    [{ "main.js": 'import { a } from "./main.js";\n' }, /import cycle/],
    [{ "main.js": "export const a = 1;" }, /needs a default export/],
  ];
  for (const [files, message] of cases) assert.throws(() => joinFiles(t, files), message);
});
