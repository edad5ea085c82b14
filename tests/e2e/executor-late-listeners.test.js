// A page whose own listeners on the window were there before the runtime's, as in a page that a session attaches to:
// a press, a click or a focus that they stop at once still counts where it reached the target, so an action that
// landed is reported done.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, startRig, typeText } from "../../harness/testing/index.js";
import { act, assertOutcomes } from "./actions.js";

// As a gesture library does that claims every press, and a focus manager that keeps focus events to itself.
const claimsEvents = (types) => `<script>
  for (const type of ${JSON.stringify(types)}) addEventListener(type, (event) => event.stopImmediatePropagation(), true);
</script>`;
const FORM = `<input aria-label="Name"> <button onclick="document.title = 'saved ' + this.previousElementSibling.value">Save</button>`;

for (const types of [["pointerdown"], ["pointerdown", "pointerup", "mousedown", "click", "focus", "focusin"]]) {
  test(`on an attached page that stops ${types.join(", ")} before the runtime hears them, typing and a click are done`, async (t) => {
    const rig = await startRig(t);
    const attached = await rig.attach(claimsEvents(types) + FORM);

    const outcomes = await act({ ...rig, ...attached }, [typeText("Name", "Ada"), click("Save")]);

    assertOutcomes(outcomes, [/^ok: Typed "Ada" into "Name"/, /^ok: Clicked "Save" at /]);
    assert.equal(await attached.page.locator("input").inputValue(), "Ada");
    // Where the page keeps the click from the button, the button does nothing, and the click reached it all the same.
    assert.equal(await attached.page.title(), types.includes("click") ? "" : "saved Ada");
  });
}
