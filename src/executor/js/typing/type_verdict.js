import { natives } from "../../../browser_assets/js/common/natives.js";
import { renderedTextOf } from "../../../browser_assets/js/common/dom.js";
import {
  collapse,
  compact,
  cut,
  isInsertion,
  occurrences,
  withoutInvisibles,
} from "../../../browser_assets/js/common/strings.js";
import { withPartShown } from "../fragments/editor_parts.js";
import { isOutOfSight, isTextField, keyReceiver, ownText, stateOfField } from "../fragments/typing_field.js";

const MAX_QUOTED_TEXT = 60;
const AROUND_LOST =
  "the editor no longer holds the text around the target — something other than the target was changed as the keys " +
  "went in";
/** A single character turns up in the surroundings by chance too easily. */
const MIN_TEXT_SOUGHT_IN_SCOPE = 2;

const normalized = (text) => collapse(natives.toLowerCase(text));
const quoted = (text) => `"${cut(text, MAX_QUOTED_TEXT)}"`;

function truncation({ maxLength }, { value, secret }, typed) {
  const isFull = value !== null && value.length === maxLength;
  if (!isFull || typed.length <= maxLength || !natives.startsWith(typed, value)) return null;
  const reason = `the visible text is partial — it was truncated to ${maxLength} characters by the field's maxlength`;
  // A failure's text goes into the action's observation, which must not hold a password.
  if (secret) return reason;
  return `${reason}; the full value ${quoted(typed)} did not fit (the field holds ${quoted(value)})`;
}

/** How often `sought` shows in `text`. Spacing is left out, for a widget draws typed line feeds as lines. */
const shownTimes = (text, sought) => occurrences(compact(text), compact(sought));

/**
 * Whether the field that took the keys keeps what was typed in sight, as a grid's cell editor does over its cell,
 * rather than handing it to the widget that draws it. What a field out of sight keeps shows nowhere, but for a
 * password, of which a widget draws only dots: the field is the one place that holds it.
 */
function keepsTyped({ field }, sought, { value, text, secret }, containerSymbol) {
  const shows = (held) => natives.includes(normalized(held), sought);
  const keeps = (value !== null && shows(value)) || (field.isContentEditable === true && shows(text));
  return keeps && (secret || !isOutOfSight(field, containerSymbol));
}

/**
 * Masks and tag inputs rewrite or move what is typed, so any growth of the field counts. What a widget draws counts
 * only where the typed text shows there more often than before, for a status line or a notice grows too; of a password
 * it draws dots, so there its growth counts.
 */
function hasLanded({ field, region }, sought, before, after) {
  const shows = (text) => natives.includes(normalized(text), sought);
  if (field !== region && shownTimes(after.shown, sought) > shownTimes(before.shown, sought)) return true;
  if (field !== region && after.secret && after.shown.length > before.shown.length) return true;
  if (after.value && (shows(after.value) || after.value !== before.value)) return true;
  if (field.isContentEditable === true && (shows(after.text) || after.text.length > before.text.length)) return true;
  return sought.length >= MIN_TEXT_SOUGHT_IN_SCOPE && shows(after.scopeText) && !shows(before.scopeText);
}

/** Whether the field that took the keys is as it was, as one is that hands each key to the widget that draws it. */
function keptNothing(field, before, after) {
  return after.value === before.value && (field.isContentEditable !== true || after.text === before.text);
}

function isUnchanged({ field }, before, after) {
  return (
    (!after.value || after.value === before.value) &&
    after.shown === before.shown &&
    normalized(after.scopeText) === normalized(before.scopeText) &&
    (field.isContentEditable !== true || after.text === before.text)
  );
}

function failureReason(receiver, after, typed, before) {
  const { field } = receiver;
  const truncated = truncation(field, after, typed);
  if (truncated) return truncated;

  const sought = normalized(typed);
  if (!sought || hasLanded(receiver, sought, before, after)) return null;
  if (isTextField(field) && field.disabled) return "the field is disabled — the typed text did not land";
  if (isTextField(field) && field.readOnly) return "the field is read-only — the typed text did not land";
  if (field !== receiver.region && keptNothing(field, before, after)) {
    return "the typed text does not show in what the widget draws, and its field kept nothing — the keystrokes did not land";
  }
  if (!isUnchanged(receiver, before, after)) return null;
  return (
    "typing produced no observable change — the field value, its editable text, and the surrounding content are all " +
    "unchanged; the keystrokes did not land (the target may be inert or the input was intercepted)"
  );
}

/**
 * What the target now holds where the keys went through a field other than what was aimed at: that field's own text
 * where it keeps what was typed, as a grid's cell editor does, else what the widget draws for the target. Null where
 * the keys went into what was aimed at, or into a field of it that shows what it holds: one that keeps what the keys
 * became, as a mask does, while the target draws no more of them than before.
 */
function holding(receiver, after, sought, before, containerSymbol) {
  const kept = keepsTyped(receiver, sought, after, containerSymbol);
  if (receiver.ofWidget) return kept ? (after.value ?? after.text) : after.shown;
  if (receiver.field === receiver.region || kept) return null;
  const drawn = shownTimes(after.shown, sought) > shownTimes(before.shown, sought);
  return drawn || natives.trim(ownText(receiver.field)) === "" ? after.shown : null;
}

const linesOf = (text) =>
  natives.filter(natives.map(natives.split(withoutInvisibles(text), "\n"), normalized), Boolean);

/** The lines of `text` less those of `taken`, each once; null where a line of `taken` is not among them. */
function linesBeside(text, taken) {
  const left = linesOf(text);
  for (const line of linesOf(taken)) {
    const index = natives.indexOf(left, line);
    if (index < 0) return null;
    natives.splice(left, index, 1);
  }
  return left;
}

/**
 * Whether a clearing took the old text away: what the target shows after it is what it showed before, less lines that
 * went, as an editor keeps its line numbers and loses its lines. A line that is still there but changed, as one
 * Backspace leaves it, is old text that stayed.
 */
function clearedAway(shownBefore, shownAfter) {
  return (linesBeside(shownBefore, shownAfter)?.length ?? 0) > 0;
}

/**
 * Whether the field that took the keys held nothing when they began, so that what the target drew beside it then is
 * what it draws beside any text, as line numbers or a toolbar, and no old text: the field says so where it tells what it
 * holds (see heldText), and holds the typed text now. An editor may keep more around it there than it draws, so that
 * is all it says. Where the field does not tell, the typed text stands on lines of its own in the target, beside every
 * line that the target drew before the keys, unchanged: keys typed into old text change its line.
 */
function heldNothing(before, after, typed) {
  if (typeof before.held === "string") {
    return natives.trim(before.held) === "" && natives.includes(compact(after.held ?? ""), compact(typed));
  }
  const added = linesBeside(after.shown, before.shown);
  return added !== null && compact(natives.join(added, "\n")) === compact(typed);
}

/**
 * Whether the target holds the typed text in place of the old. A field's own text holds the typed text alone. What the
 * target draws holds the typed text beside what it drew before the keys, where a clearing took the old text away, or
 * where there was none.
 */
function replaced(holds, typed, drawn, before, after, clearedFrom) {
  const held = compact(holds);
  const sought = compact(typed);
  if (!drawn || held === sought) return held === sought;
  const at = natives.indexOf(held, sought);
  if (at < 0) return false;
  if (natives.slice(held, 0, at) + natives.slice(held, at + sought.length) !== compact(before.shown)) return false;
  return (
    (typeof clearedFrom === "string" && clearedAway(clearedFrom, before.shown)) || heldNothing(before, after, typed)
  );
}

/**
 * What an editing host shows, line by line, as far as typing decides it: an editor keeps a space's width with a
 * no-break space, marks an empty line with a character of no width, ends a line where it likes and sets its paragraphs
 * apart with blank lines, none of which a key typed.
 */
function shownLines(text) {
  let shown = natives.replace(natives.replace(text ?? "", /\r\n?/g, "\n"), /\u00a0/g, " ");
  shown = withoutInvisibles(shown);
  shown = natives.replace(shown, /[ \t]+$/gm, "");
  return natives.replace(natives.replace(shown, /\n{2,}/g, "\n"), /\n+$/, "");
}

/**
 * What the field that took the keys, and keeps them itself, now holds, where that is not what the keys alone would
 * leave there: the typed text in place of what was cleared, or else the old text with the typed text put in at one
 * place. A mask, an editor's indentation or a script may have rewritten it. Spacing counts in a text field, where it is
 * the field's own, and a line feed is typed as Enter, which puts one into a text area only. Null where the field holds
 * what the keys left, and for a field that keeps nothing itself. Of a part of an editor that was cleared by itself,
 * with what stood `around` it, the part holds the typed text alone, but for spacing, which the editor draws as it likes.
 */
function rewritten({ field }, before, after, typed, replacing, around) {
  if (around) return compact(after.shown) === compact(typed) ? null : collapse(after.shown);
  const leftByKeys = (earlier, keys, now) => (replacing ? now === keys : isInsertion(earlier, keys, now));
  if (isTextField(field)) {
    const keys = field instanceof HTMLTextAreaElement ? typed : natives.replaceAll(typed, "\n", "");
    return leftByKeys(before.value ?? "", keys, after.value) ? null : after.value;
  }
  if (field.isContentEditable !== true) return null;
  const now = shownLines(renderedTextOf(field));
  return leftByKeys(shownLines(before.rendered ?? before.text), shownLines(typed), now) ? null : now;
}

/**
 * Judges whether the keys landed, against the state that type_state.js answered before they were sent, and says what
 * the target now holds where that differs from what the keys alone would leave there, with `replacing` telling that it
 * was cleared first. Where they went through a field other than what was aimed at, the answer tells what the target
 * now holds in any case, and whether the old text stayed: a replacement is one only when the target holds the typed
 * text in place of the old. `clearedFrom` is what the target showed before the clearing, where it was cleared.
 * `secret` tells whether the field that took the keys holds a password, whose content is never told: then `rewritten`
 * says only that it holds something else. `around` is what stood around the part of an editor that was cleared by
 * itself, where the target was one: the keys then show in that part, and the rest of the editor must be as it was.
 */
export default function (element, { typed, before, replacing, clearedFrom, around, containerSymbol }) {
  const receiver = keyReceiver(element, containerSymbol);
  const after = withPartShown(stateOfField(receiver, element, containerSymbol), receiver.field, around);
  const { secret } = after;
  if (after.aroundLost) return { failed: true, message: AROUND_LOST, secret };
  const keys = natives.replaceAll(typed, "\n", "");
  const message = failureReason(receiver, after, keys, before);
  if (message) return { failed: true, message, secret };
  const holds = holding(receiver, after, normalized(keys), before, containerSymbol);
  if (holds === null) {
    const other = rewritten(receiver, before, after, typed, replacing === true, around);
    if (other === null) return { failed: false, secret };
    return secret
      ? { failed: false, secret, rewritten: true }
      : { failed: false, secret, holds: cut(other, MAX_QUOTED_TEXT) };
  }
  const stayed = replacing === true && !replaced(holds, typed, holds === after.shown, before, after, clearedFrom);
  return secret
    ? { failed: false, stayed, secret }
    : { failed: false, stayed, secret, holds: cut(collapse(holds), MAX_QUOTED_TEXT) };
}
