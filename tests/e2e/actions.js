// For the tests of what actions do in the page.

import assert from "node:assert/strict";
import { done } from "../../harness/testing/index.js";

/**
 * Runs the agent on `decisions` and a closing "done", and checks that the SDK is left holding what it held before.
 * Resolves with the outcomes that the service was told, each as "ok: <result>" or "failed: <result>".
 */
export async function act({ run, service, host, assertHeld }, ...decisions) {
  const held = host.held();
  const earlierRequests = service.received("decide").length;
  const result = await run([...decisions, done()]);
  assert.equal(result.ok, true, JSON.stringify(result));
  await assertHeld(held);
  return recordedOutcomes(service, earlierRequests);
}

/**
 * The outcomes of the actions that the service was told of in its "decide" requests from the `from`th on, each as
 * "ok: <result>" or "failed: <result>".
 */
export function recordedOutcomes(service, from = 0) {
  return service
    .received("decide")
    .slice(from)
    .flatMap(({ perception }) => perception.state.recorded ?? [])
    .map(({ success, result }) => `${success ? "ok" : "failed"}: ${result}`);
}

/** Compares a list of outcomes with texts and patterns. */
export function assertOutcomes(outcomes, expected) {
  const settled = expected.map((wanted, i) => (wanted.test?.(outcomes[i]) ? outcomes[i] : wanted));
  assert.deepEqual(outcomes, settled);
}

/**
 * The outcome of an action whose check of its target found again ran out of time, as it may on a machine so loaded
 * that the page does not answer in that time; `label` is the target's as the outcome names it, any label where none is
 * given.
 */
export function checkRanOutOfTime(label) {
  const named = label === undefined ? ".*" : label.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  return new RegExp(`^failed: Execution error: could not confirm the target "${named}": .*Timeout \\d+ms exceeded`);
}

/**
 * The outcome of an action whose call on its element in the page ran out of time, as it may on a machine so loaded
 * that the page does not answer in that time: the check of a target found again, or the lookup of a container.
 */
export const callRanOutOfTime = /^failed: Execution error: .*Timeout \d+ms exceeded/;

/**
 * `retriedOnce` for an `attempt` that resolves true where a call on its target ran out of time, as it may on a machine so
 * loaded that the page does not answer in that time: a lookup that never answers in time cannot pass.
 */
export function retriedIfRanOut(t, attempt) {
  return retriedOnce(t, "a call on the target ran out of time", attempt);
}

/**
 * Makes `attempt`, on a page of its own, once more where it resolves true: where `why`, which a loaded machine may
 * bring about, kept it from making its check. A second such attempt fails the test, so that a check that is never made
 * cannot pass.
 */
export async function retriedOnce(t, why, attempt) {
  if (!(await attempt())) return;
  t.diagnostic(`${why}; the test is made once more`);
  assert.equal(await attempt(), false, `${why}, twice`);
}

/** `action`, with `members` changed in its target, as when the page has moved on since the service chose it. */
export const retargeted = (action, members) => (request) => {
  const decided = action(request);
  return { ...decided, target: { ...decided.target, ...members } };
};

/** Runs `change`, a function of no arguments, in the page, and resolves once the page has drawn a frame after it. */
export const changePage = (page, change) =>
  page.evaluate(
    (change) =>
      new Promise((resolve) => {
        new Function(`(${change})()`)();
        requestAnimationFrame(() => setTimeout(resolve, 50));
      }),
    String(change),
  );

/** `action`, decided on the page as it was captured, which `change()` then alters before the runtime hears of it. */
export const afterCapture = (change, action) => async (request) => {
  await change();
  return action(request);
};

/**
 * Fails the next `count` page scripts that `matches` after the next request of `method` ("click", "press"), or the next
 * that `method` matches, as a page that does not answer them.
 */
export function failScriptsAfter(host, method, count = 1, matches = () => true) {
  let sent = false;
  host.intercept.add(
    typeof method === "function" ? method : (request) => request.method === method,
    (_request, proceed) => proceed().finally(() => (sent = true)),
    { times: 1 },
  );
  host.intercept.fail((request) => sent && request.method === "evaluate" && matches(request), {
    message: "no answer",
    times: count,
  });
}

/**
 * The check of a located control against what was perceived of it, made before the action; not the read, made before
 * a typing is announced, of where its keys would go.
 */
export const isTargetCheck = (request) =>
  (request.method === "evaluate" || request.method === "evaluateHandle") &&
  scriptHolds(request, 'verdict: "moved"') &&
  request.params.args?.[1]?.typing !== true;

/** The page call that makes a choice in a select. */
export const isChoice = (request) =>
  request.method === "evaluate" && scriptHolds(request, "Element is not a <select> element");

const withoutSpaces = (text) => text.replace(/\s+/g, "");

/** Whether the script of a page call holds `code`, however the build laid out its text. */
export const scriptHolds = ({ params }, code) =>
  withoutSpaces(String(params.args?.[0]?.source)).includes(withoutSpaces(code));

/** Has the next request that `matches` answered only once `change()` is done. */
export function changeOnAnswer(host, matches, change) {
  host.intercept.add(matches, (_request, proceed) => proceed().then(async (reply) => (await change(), reply)), {
    times: 1,
  });
}

/** Appends a frame that shows `src` to the page's body, styled by `css`; resolves once it has loaded. */
export function appendFrame(page, src, css = "") {
  return page.evaluate(
    ({ src, css }) => {
      const frame = document.body.appendChild(document.createElement("iframe"));
      frame.style.cssText = css;
      frame.src = src;
      return new Promise((resolve) => (frame.onload = resolve));
    },
    { src, css },
  );
}
