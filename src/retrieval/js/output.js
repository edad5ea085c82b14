// What a capture has gathered, and the character budget that bounds it.

export function withoutUndefined(record) {
  const defined = {};
  for (const key of Object.keys(record)) {
    if (record[key] !== undefined) defined[key] = record[key];
  }
  return defined;
}

export class CaptureOutput {
  units = [];
  frameSlots = [];
  warnings = [];
  /**
   * The element that each unit was read from, the one that holds its text or carries its value, and the frame element
   * of each frame slot; not answered.
   */
  sources = new Map();
  /** Set for good by the first text that does not fit. */
  truncated = false;
  #charactersLeft;

  constructor(charGuard) {
    this.#charactersLeft = charGuard;
  }

  /** Takes `text` out of the budget, and answers whether it fitted. */
  spend(text) {
    this.#charactersLeft -= text.length;
    this.truncated ||= this.#charactersLeft < 0;
    return !this.truncated;
  }

  /** Units and frame slots share one order, which tells where a frame's content belongs. */
  get nextOrder() {
    return this.units.length + this.frameSlots.length;
  }
}
