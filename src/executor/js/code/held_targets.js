// What a snippet presses, and sends keys to, through a target that was checked: the element that the check found
// standing for the target, held to it as a click holds its element. A press is armed with the record of where it
// arrives, which checks the element once more as it is armed and again as the button goes down, and keeps the press
// from the page where the page gave the node to another row in between. The press is then confirmed by that record, as
// a click's is. Keys are sent only while the element stands for the target, checked just before and just after. A
// change, or a press that could not be confirmed, is noted for the action to fail by, whatever the snippet makes of the
// error that it is thrown. Every other use of the target is its locator's.
//
// Runs in the SDK process, beside the supervisor.

import { ENCODED_ANSWER_MARK } from "../../../browser_assets/js/common/builtins.js";
import { natives } from "../../../browser_assets/js/common/natives.js";

/** A page script's answer as it meant it: the page may have made the serializer's work its own, and JSON text of it. */
function answerOf(answer) {
  if (typeof answer !== "string" || !natives.startsWith(answer, ENCODED_ANSWER_MARK)) return answer;
  return JSON.parse(natives.slice(answer, ENCODED_ANSWER_MARK.length));
}

/** How `promise` settled: {value}, or {failed} with what it was rejected with. */
const settled = (promise) =>
  natives.then(
    promise,
    (value) => ({ value }),
    (failed) => ({ failed }),
  );

const messageOf = (failed) => (failed instanceof Error ? failed.message : String(failed));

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
  /**
   * What the action fails by, the first that was seen: {kind: "changed", change: {target, when, seen}} for an element
   * that no longer stood for its target, or {kind: "unconfirmed", unconfirmed: {target, failure}} for a press whose
   * record could not be read; `target` is the index of the target.
   */
  failure = null;

  /**
   * `holds[index]` is {element, identity} for the target's locator `targets[index]` where it was checked, else null.
   * `scripts` holds the page scripts {arm, arrival, armedHere, change}, the container symbol, and `goneDocument`: the
   * words, in lower case, of a failed read whose document is gone.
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
    const frame = await this.#arm(index, null);
    try {
      return await element[method](...args);
    } finally {
      await this.#confirm(index, null, button, frame);
    }
  }

  /** As a locator's drag does: hover the source, press, hover the destination, release. */
  async #drag(index, destination, { sourcePosition, targetPosition, ...options } = {}) {
    const { element } = this.#holds[index];
    const onto = natives.indexOf(this.#targets, destination);
    const held = onto >= 0 ? this.#holds[onto] : null;
    await element.hover({ ...options, position: sourcePosition });
    const frame = await this.#arm(index, held ? onto : null);
    try {
      await this.#page.mouse.down();
      await (held ? held.element : destination).hover({ ...options, position: targetPosition });
      await this.#page.mouse.up();
    } finally {
      await this.#confirm(index, held ? onto : null, "left", frame);
    }
  }

  async #keys(index, method, args) {
    const { element } = this.#holds[index];
    await this.#holdTo(index);
    const result = await element[method](...args);
    await this.#holdTo(index);
    return result;
  }

  /**
   * Arms the record of the next press on the target's element, unless it, or the drop target, stands for it no more.
   * Answers the element's frame, asked before the press: once the press has taken the frame elsewhere, the element no
   * longer knows it.
   */
  async #arm(index, onto) {
    const { element, identity } = this.#holds[index];
    const destination = onto === null ? null : this.#holds[onto];
    const { arm, containerSymbol } = this.#scripts;
    const changed = answerOf(await element.evaluate(arm, { identity, destination, containerSymbol }));
    if (changed) throw this.#changed(changed.destination ? onto : index, "press", changed);
    return (await element.ownerFrame()) ?? this.#page.mainFrame();
  }

  /**
   * Fails a press that the record kept from the page, or whose record cannot be read while the document that held it
   * stands. A record goes with its document where a navigation replaces that, as a link makes it, or takes its frame
   * out of the page: the element's context is destroyed or its frame detached, or the element's frame shows a document
   * that armed no press. Then its press was not kept.
   */
  async #confirm(index, onto, button, frame) {
    const { element } = this.#holds[index];
    const { arrival, armedHere, containerSymbol } = this.#scripts;
    const read = await settled(element.evaluate(arrival, { button, containerSymbol }));
    if ("failed" in read) {
      if (this.#isGone(read.failed)) return;
      const here = await settled(frame.evaluate(armedHere));
      if ("failed" in here ? this.#isGone(here.failed) : !answerOf(here.value)) return;
      throw this.#unconfirmed(index, read.failed);
    }
    const seen = answerOf(read.value)?.withheld;
    if (seen) throw this.#changed(seen.destination ? onto : index, "press", seen);
  }

  /** Whether a read failed because the document that it ran in is gone. */
  #isGone(failed) {
    const text = natives.toLowerCase(messageOf(failed));
    return natives.some(this.#scripts.goneDocument, (gone) => natives.includes(text, gone));
  }

  async #holdTo(index) {
    const { element, identity } = this.#holds[index];
    const { change, containerSymbol } = this.#scripts;
    const seen = answerOf(await element.evaluate(change, { identity, containerSymbol }));
    if (seen) throw this.#changed(index, "keys", seen);
  }

  #changed(target, when, seen) {
    this.failure ??= { kind: "changed", change: { target, when, seen } };
    return new Error(`target(${target}) no longer stands for the element perceived, and was not acted on.`);
  }

  #unconfirmed(target, failed) {
    this.failure ??= { kind: "unconfirmed", unconfirmed: { target, failure: messageOf(failed) } };
    return new Error(`target(${target}) was pressed, but the press could not be confirmed: ${messageOf(failed)}`);
  }
}
