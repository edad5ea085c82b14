// What a typing result says of the field afterwards: what it holds where the page kept something other than the keys,
// that a failed typing had already cleared it, and nothing of what a masked field holds.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { test } from "node:test";
import { click, openPage, startRig, typeText } from "../../harness/testing/index.js";
import { act, afterCapture, assertOutcomes } from "./actions.js";

test("a field that keeps something other than the keys says what it now holds, and one that keeps them does not", async (t) => {
  const rig = await openPage(t, "/rewriting-fields.html");
  const code = "function f() {\n  return 1;\n}";
  const indented = "function f() {\n  return 1;\n  }";
  const cases = [
    // [field, its label, typed, what it then holds, what the result adds]
    ["phone", "Phone", "+1 555 123 4567", "(155) 512-3456", '; it now holds "(155) 512-3456"'],
    ["code", "Code", code, indented, `; it now holds "${indented}"`],
    ["coupon", "Coupon", "abcdef", "xf", '; it now holds "xf"'],
    ["untouched", "Untouched", "kept", "kept", ""],
  ];

  const outcomes = await act(
    rig,
    ...cases.map(([id, , typed]) => typeText(`#${id}`, typed)),
    // Without clearing, the keys go in at the caret, wherever the click left it.
    [click("#story"), typeText("#story", " The end.", { clearFirst: false })],
  );

  assertOutcomes(outcomes, [
    ...cases.map(([, label, typed, , adds]) => `ok: Typed "${typed}" into "${label}"${adds}`),
    /^ok: Clicked/,
    'ok: Typed " The end." into "Story"',
  ]);
  const values = await Promise.all(cases.map(([id]) => rig.page.inputValue(`#${id}`)));
  assert.deepEqual(
    values,
    cases.map(([, , , holds]) => holds),
  );
  assert.equal((await rig.page.inputValue("#story")).replace(" The end.", ""), "Once upon a time.");
});

test("a password field that the page rewrites says only that it holds something else", async (t) => {
  const rig = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  Object.assign(rig, await rig.open("/rewriting-fields.html"));

  const outcomes = await act(rig, typeText("#passcode", "hunter2-secret"));

  assertOutcomes(outcomes, ['ok: Typed 14 characters into "Passcode"; it now holds something else']);
  assert.equal(await rig.page.inputValue("#passcode"), "HUNTER2-SECRET");
  assert.doesNotMatch(JSON.stringify([outcomes, await rig.logs()]), /hunter2/i);
});

test("a typing that fails after the clearing says that the old text was cleared", async (t) => {
  const rig = await openPage(t, "/rewriting-fields.html");

  const outcomes = await act(rig, typeText("#search", "new words"));

  assertOutcomes(outcomes, [
    'failed: Type failed for "Search": typing target lost composed focus before input completed; 1 of 9 characters ' +
      'had been typed into "Search"; the old text was cleared',
  ]);
  assert.equal(await rig.page.inputValue("#search"), "n");
});

test("a field masked by its style or marked for a password or a one-time code echoes nothing typed, nor does one reached through its label or masked after the capture", async (t) => {
  const rig = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  Object.assign(
    rig,
    await rig.open(
      `<style>.masked { -webkit-text-security: disc; }</style>
       <input class="masked" aria-label="PIN">
       <input class="masked" aria-label="Short PIN" maxlength="4">
       <input autocomplete="current-password" aria-label="Current">
       <input autocomplete="username new-password" aria-label="Fresh">
       <input autocomplete="one-time-code" aria-label="Code">
       <input autocomplete="one-time-code" aria-label="Rewritten code"
              oninput="this.value = this.value.replace(/-/g, '')">
       <label id="vault">Vault key <input type="password"></label>
       <input aria-label="Later">`,
    ),
  );
  const secrets = [
    ...["pin-secret-1", "pin-secret-2", "current-secret", "fresh-secret", "otp-secret-1", "otp-secret-2"],
    ...["vault-secret", "later-secret"],
  ];
  const labels = ["PIN", "Short PIN", "Current", "Fresh", "Code", "Rewritten code", "Vault key", "Later"];
  const maskLater = () => rig.page.evaluate(() => (document.querySelector("[aria-label=Later]").type = "password"));

  const outcomes = await act(
    rig,
    ...labels.slice(0, 6).map((label, i) => typeText(label, secrets[i])),
    // The label is the target; the keys go into the field that it holds.
    typeText({ tag: "label", text: "Vault key" }, secrets[6]),
    afterCapture(maskLater, typeText("Later", secrets[7])),
  );

  assertOutcomes(outcomes, [
    'ok: Typed 12 characters into "PIN"',
    'failed: Type did not land in "Short PIN": the visible text is partial — it was truncated to 4 characters by the field\'s maxlength',
    'ok: Typed 14 characters into "Current"',
    'ok: Typed 12 characters into "Fresh"',
    'ok: Typed 12 characters into "Code"',
    'ok: Typed 12 characters into "Rewritten code"; it now holds something else',
    'ok: Typed 12 characters into "Vault key"',
    'ok: Typed 12 characters into "Later"',
  ]);
  assert.deepEqual(
    await rig.page.evaluate(() => [...document.querySelectorAll("[type=password]")].map(({ value }) => value)),
    secrets.slice(6),
  );
  // The SDK hears of each typing before it is made, and of its length alone.
  const announced = rig.session.progress.map(({ action }) => action);
  assert.deepEqual(
    announced.slice(0, labels.length),
    labels.map((label, i) => `type("${label}", ${secrets[i].length} characters)`),
  );
  await rig.host.stop();
  const textLog = await readFile(path.join(rig.logDirectory, "galvertine.log"), "utf8");
  const said = JSON.stringify([outcomes, announced, await rig.logs(), textLog, rig.host.runtime.stderr]);
  for (const secret of [...secrets, "otpsecret"]) assert.ok(!said.includes(secret), secret);
});

test("what was typed into a field masked by its style or marked for a password is perceived as a password's is", async (t) => {
  const rig = await startRig(t, { env: { GALVERTINE_LOG_LEVEL: "debug" } });
  Object.assign(
    rig,
    await rig.open(
      `<form>
         <input style="-webkit-text-security: disc" aria-label="PIN">
         <textarea style="-webkit-text-security: square" aria-label="Recovery words"></textarea>
         <input autocomplete="current-password" aria-label="Current">
         <input autocomplete="one-time-code" aria-label="Code">
       </form>`,
    ),
  );
  const typed = [
    ["PIN", "pin-5e4d3c"],
    ["Recovery words", "words-5e4d3c"],
    ["Current", "current-5e4d3c"],
    ["Code", "otp-5e4d3c"],
  ];

  // The last decision is made on a capture of the filled fields, and the batch's observation sees them change.
  const outcomes = await act(
    rig,
    typed.map(([label, secret]) => typeText(label, secret)),
  );

  assertOutcomes(
    outcomes,
    typed.map(([label, secret]) => `ok: Typed ${secret.length} characters into "${label}"`),
  );
  await rig.host.stop();
  const textLog = await readFile(path.join(rig.logDirectory, "galvertine.log"), "utf8");
  const said = JSON.stringify([rig.service.requests, await rig.logs(), textLog, rig.host.runtime.stderr]);
  assert.doesNotMatch(said, /5e4d3c/);
});
