// Clicks that depend on what lies around the element: the hover menus that hold it, the component that holds its link,
// and the windows that its page opened.

import assert from "node:assert/strict";
import { test } from "node:test";
import { click, done, openPage } from "../../harness/testing/index.js";
import { act, assertOutcomes, recordedOutcomes } from "./actions.js";

// The pointer goes across from "Laptops" into its flyout, not over "Phones" and "Tablets" below it, whose own flyouts
// would close the one that holds the entry. "Products" opens a drop-down below itself.
test("an entry in a flyout three levels deep is clicked through the menus that hold it", async (t) => {
  for (const page of ["/flyout-menu.html", "/flyout-menu-shadow.html", "/tippy-menu.html"]) {
    const rig = await openPage(t, page);

    const outcomes = await act(rig, click("Products"), click("Laptops"), click("Workstations"));

    assertOutcomes(outcomes, [/^ok: Clicked "Products"/, /^ok: Clicked "Laptops"/, /^ok: Clicked "Workstations"/]);
    assert.deepEqual(await rig.page.evaluate("clicked"), ["Products", "Laptops", "Workstations"], page);
  }
});

// The session watches one tab: a link in a component's shadow root, open or closed, that would open another one
// navigates this one instead, and the run goes on on the page that it led to. The component is clicked where the
// capture lists it; the link of the closed root is also clicked itself, which only the walk under its host reaches.
test("a link inside a component opens its page in the session's tab", async (t) => {
  for (const [query, from] of [
    [{ tag: "sl-button" }, "button"],
    [{ tag: "guide-link" }, "guide"],
    ["Open the guide", "guide"],
  ]) {
    const rig = await openPage(t, "/component-links.html");
    const name = JSON.stringify(query);

    const outcomes = await act(rig, click(query), click("Order more"));

    assertOutcomes(outcomes, [/^ok: Clicked "(Read the docs|Open the guide)"/, /^ok: Clicked "Order more"/]);
    const titles = rig.service.received("decide").map(({ perception }) => perception.title);
    assert.deepEqual(titles, ["Component links", "Thank you", "Order tea"], name);
    assert.equal(rig.page.context().pages().length, 1, name);
    assert.ok(
      rig.site.requests.some(({ url }) => url === `/thanks.html?from=${from}`),
      name,
    );
  }
});

// The help window's page is the context's too, and holds what the runtime holds for every page, so this run does not
// check that the SDK is left holding what it held before.
test("the run goes on in the session's page while a window that it opened stays open", async (t) => {
  const rig = await openPage(t, "/help-popup.html");

  const result = await rig.run([click("Help"), click("Alpha"), click("Beta"), done()]);

  assert.equal(result.ok, true, JSON.stringify(result));
  assertOutcomes(recordedOutcomes(rig.service), [/^ok: Clicked "Help"/, /^ok: Clicked "Alpha"/, /^ok: Clicked "Beta"/]);
  assert.deepEqual(await rig.page.evaluate("pressed"), ["Help", "Alpha", "Beta"]);
  assert.equal(rig.page.context().pages().length, 2, "the help window is still open");
});
