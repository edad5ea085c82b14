// Drives the runtime as an SDK would: start a session, run the agent, extract a value, shut down.
//
// The runtime and the browser are real. The decisions are not: a stand-in for the hosted service answers from the
// script below, finding its targets in what the runtime reports of each page.

import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import * as harness from "../harness/testing/index.js";
import { openShop } from "./shop/shop.js";

const { click, done, finalized, retrieved, selectOption, typeText } = harness;
const GOAL = "Order two tins of an organic Japanese green tea for Ada Lovelace, 12 Analytical Row";
const OUTPUT = "build/demo";

const site = await harness.Site.start();
const shop = openShop(site);

const service = await harness.DecisionService.start({ certificate: harness.serviceCertificate() });
service.script(
  "decide",
  typeText("Search teas", "green\n", { reasoning: "Search for green tea" }),
  click("#organic", { reasoning: "Keep only the organic ones" }),
  click("Gyokuro", { reasoning: "This one is from Japan" }),
  [
    selectOption("Tins", "2", { reasoning: "Fill in the order form" }),
    typeText("Full name", "Ada Lovelace"),
    typeText("Address", "12 Analytical Row"),
  ],
  click("Place order", { reasoning: "Everything is filled in" }),
  done("The order is placed"),
);
service.script("retrieve", ({ retrievalExchange }) => {
  const [orderNumber] = JSON.stringify(retrievalExchange).match(/LK-\d+/);
  service.script("finalize", finalized({ orderNumber }));
  return retrieved();
});

const host = new harness.SdkHost(harness.runtimeCommand(service, { GALVERTINE_LOG_DIR: `${OUTPUT}/logs` }));
host.on("progress", ({ iteration, action, message }) =>
  console.log(`  ${iteration}. ${action.replace("\n", "\\n").padEnd(36)}${message ?? ""}`.trimEnd()),
);

try {
  console.log(`The decisions in this demo are scripted; the runtime and the browser are real.\n\nGoal: ${GOAL}`);
  const session = await host.startSession({
    apiKey: service.apiKey,
    browser: { headless: true, startUrl: shop.url },
  });

  const result = await session.run(GOAL);
  console.log("\nagent/run:", result);

  const { value } = await session.extract("The order number", {
    schema: { type: "object", properties: { orderNumber: { type: "string" } }, required: ["orderNumber"] },
  });
  console.log("agent/extract:", value);

  await mkdir(OUTPUT, { recursive: true });
  await session.page.screenshot({ path: `${OUTPUT}/confirmation.png` });
  console.log(`\nThe final page is in ${OUTPUT}/confirmation.png`);

  assert.ok(result.ok);
  assert.deepEqual(shop.orders, [
    {
      number: value.orderNumber,
      tea: "Gyokuro",
      tins: 2,
      name: "Ada Lovelace",
      address: "12 Analytical Row",
      total: 48,
    },
  ]);
  console.log("The shop has the order.");
} finally {
  await host.stop();
  await Promise.all([service.close(), site.close()]);
}
