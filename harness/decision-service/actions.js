// Builders of the actions in a scripted decision. Each gives a function from the decision request to the action, so
// its targets (queries, see targets.js) are looked up in what the runtime perceived at that moment. A last argument
// adds or replaces members of the action.

import { findElement, targetOf } from "./targets.js";

/** `members(target)` gives the kind's own members, where `target(query)` is the execution target of a query. */
function action(kind, members) {
  return (request) => {
    const target = (query) => (query === undefined ? undefined : targetOf(findElement(request, query)));
    return { kind, reasoning: `scripted ${kind}`, ...members(target) };
  };
}

export const click = (query, more) =>
  action("click", (target) => ({ target: target(query), clickCount: 1, button: "left", ...more }));

export const typeText = (query, text, more) =>
  action("typeText", (target) => ({ target: target(query), text, clearFirst: true, ...more }));

/** `choice` is one option, or an array of several. */
export const selectOption = (query, choice, more) =>
  action("selectOption", (target) => ({
    target: target(query),
    [Array.isArray(choice) ? "values" : "value"]: choice,
    ...more,
  }));

/** Drags `{ onto: query }`, or by `{ deltaX, deltaY }`. */
export const drag = (query, { onto, ...more }) =>
  action("drag", (target) => ({ target: target(query), targetElement: target(onto), ...more }));

export const scroll = (query, more) => action("scroll", (target) => ({ target: target(query), ...more }));

/** Scrolls the window, or `{ container: query }`. */
export const scrollViewport = (direction, amount = "page", { container, ...more } = {}) =>
  action("scrollViewport", (target) => ({ direction, amount, container: target(container), ...more }));

/** The snippet reaches the elements of `queries` as `target(0)`, `target(1)` and so on. */
export const executeCode = (code, queries = [], more = {}) =>
  action("executeCode", (target) => ({ code, targets: queries.map(target), ...more }));

export const navigate = (url, more) => action("navigate", () => ({ url, ...more }));
export const goBack = (more) => action("goBack", () => more);
export const updateTasks = (tasks, more) => action("updateTasks", () => ({ tasks, ...more }));
export const retrieve = (request, more) => action("retrieve", () => ({ request, ...more }));
export const queryMemory = (question, more) => action("queryMemory", () => ({ question, ...more }));

/** Ends the run only when it is alone in its decision. */
export const done =
  (reason = "Done", more = {}) =>
  () => ({ kind: "done", reason, taskComplete: true, ...more });

/** The "error" action. */
export const giveUp = (reason) => () => ({ kind: "error", reason });
export const invalidAction = (reason) => () => ({ kind: "invalidAction", reason });
