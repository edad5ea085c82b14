// What a snippet presses, and sends keys to, through a target that was checked: the element that the check found
// standing for the target, held to it as a click holds its element. A press is armed with the record of where it
// arrives, which checks the element once more as it is armed and again as the button goes down, and keeps the press
// from the page where the page gave the node to another row in between. Keys are sent only while the element stands for
// the target, checked just before and just after. A change is noted for the action to fail by, whatever the snippet
// makes of the error that it is thrown. Every other use of the target is its locator's.
//
// Runs in the SDK process, beside the supervisor.

import { ENCODED_ANSWER_MARK } from "../../../browser_assets/js/common/builtins.js";
import { natives } from "../../../browser_assets/js/common/natives.js";

/** A page script's answer as it meant it: the page may have made the serializer's work its own, and JSON text of it. */
function answerOf(answer) {
  if (typeof answer !== "string" || !natives.startsWith(answer, ENCODED_ANSWER_MARK)) return answer;
  return JSON.parse(natives.slice(answer, ENCODED_ANSWER_MARK.length));
}

/** Methods of a locator that press its element, with the button that each presses. */
const PRESSES = {
  click: (options) => options?.button ?? "left",
  dblclick: (options) => options?.button ?? "left",
  tap: () => "left",
  check: () => "left",
  uncheck: () => "left",
  setChecked: () => "left",
};

/** Methods of a locator that send its element keys: the element's method that does so, and what it is given first. */
const KEYS = {
  fill: ["fill"],
  clear: ["fill", ""],
  type: ["type"],
  pressSequentially: ["type"],
  press: ["press"],
};

export class HeldTargets {
  #page;
  #targets;
  #holds;
  #scripts;
  /** The first change seen: {target, when, seen}, `target` being the index of the target that it was seen in. */
  change = null;

  /**
   * `holds[index]` is {element, identity} for the target's locator `targets[index]` where it was checked, else null.
   * `scripts` holds the page scripts {arm, arrival, change} and the container symbol.
   */
  constructor(page, targets, holds, scripts) {
    this.#page = page;
    this.#targets = targets;
    this.#holds = holds;
    this.#scripts = scripts;
  }

  /** The methods that stand in for the locator's own on the target `targets[index]`; null where it was not checked. */
  methodsOf(index) {
    if (!this.#holds[index]) return null;
    const methods = Object.create(null);
    for (const method of Object.keys(PRESSES)) {
      methods[method] = (...args) => this.#press(index, method, args, PRESSES[method](natives.at(args, -1)));
    }
    for (const [method, [own, ...first]] of Object.entries(KEYS)) {
      methods[method] = (...args) => this.#keys(index, own, natives.concat(first, args));
    }
    methods.dragTo = (destination, options) => this.#drag(index, destination, options);
    return methods;
  }

  async #press(index, method, args, button) {
    const { element } = this.#holds[index];
    await this.#arm(index, null);
    try {
      return await element[method](...args);
    } finally {
      await this.#confirm(index, null, button);
    }
  }

  /** As a locator's drag does: hover the source, press, hover the destination, release. */
  async #drag(index, destination, { sourcePosition, targetPosition, ...options } = {}) {
    const { element } = this.#holds[index];
    const onto = natives.indexOf(this.#targets, destination);
    const held = onto >= 0 ? this.#holds[onto] : null;
    await element.hover({ ...options, position: sourcePosition });
    await this.#arm(index, held ? onto : null);
    try {
      await this.#page.mouse.down();
      await (held ? held.element : destination).hover({ ...options, position: targetPosition });
      await this.#page.mouse.up();
    } finally {
      await this.#confirm(index, held ? onto : null, "left");
    }
  }

  async #keys(index, method, args) {
    const { element } = this.#holds[index];
    await this.#holdTo(index);
    const result = await element[method](...args);
    await this.#holdTo(index);
    return result;
  }

  /** Arms the record of the next press on the target's element, unless it, or the drop target, stands for it no more. */
  async #arm(index, onto) {
    const { element, identity } = this.#holds[index];
    const destination = onto === null ? null : this.#holds[onto];
    const { arm, containerSymbol } = this.#scripts;
    const changed = answerOf(await element.evaluate(arm, { identity, destination, containerSymbol }));
    if (changed) throw this.#changed(changed.destination ? onto : index, "press", changed);
  }

  /**
   * Fails a press that the record kept from the page. A record that cannot be read went with its document, as a link
   * makes it go: its press was not kept.
   */
  async #confirm(index, onto, button) {
    const { element } = this.#holds[index];
    const { arrival, containerSymbol } = this.#scripts;
    const missed = answerOf(await natives.catch(element.evaluate(arrival, { button, containerSymbol }), () => null));
    const seen = missed?.withheld;
    if (seen) throw this.#changed(seen.destination ? onto : index, "press", seen);
  }

  async #holdTo(index) {
    const { element, identity } = this.#holds[index];
    const { change, containerSymbol } = this.#scripts;
    const seen = answerOf(await element.evaluate(change, { identity, containerSymbol }));
    if (seen) throw this.#changed(index, "keys", seen);
  }

  #changed(target, when, seen) {
    this.change ??= { target, when, seen };
    return new Error(`target(${target}) no longer stands for the element perceived, and was not acted on.`);
  }
}
