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

test("the joined function keeps what its text means and loses its comments and layout", (t) => {
  const source = joinFiles(t, {
    "text.js": [
      "// A fragment whose text holds what reads like comments.",
      "/** The marks. */",
      'export const marks = ["// kept", "/* kept */", `two`,',
      "  `lines",
      "    // kept, indented`];",
      "export const pattern = /\\/\\/|\\/\\*/g; // not the end of the pattern",
      "",
    ].join("\n"),
    "main.js": [
      'import { marks, pattern } from "./text.js";',
      "",
      "/**",
      " * The marks and how many times the pattern finds one.",
      " */",
      "export default function () {",
      '  return [...marks, marks.join(" ").match(pattern).length]; // the count',
      "}",
    ].join("\n"),
  });
  assert.deepEqual(new Function(`return (${source})`)()(), [
    "// kept",
    "/* kept */",
    "two",
    "lines\n    // kept, indented",
    3,
  ]);
  assert.doesNotMatch(source, /A fragment|The marks|the count|not the end/);
});
