import { natives } from "../../../browser_assets/js/common/natives.js";
import { collapse, cut } from "../../../browser_assets/js/common/strings.js";
import { goesThroughWidget, isTextField, keyReceiver, stateOfField } from "../fragments/typing_field.js";

const MAX_QUOTED_TEXT = 60;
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

/** Masks and tag inputs rewrite or move what is typed, so any growth of the field counts. */
function hasLanded({ field, widget }, sought, before, after) {
  const shows = (text) => natives.includes(normalized(text), sought);
  const earlier = before.shown ?? "";
  const drawn = field !== widget && after.shown !== earlier;
  if (drawn && (shows(after.shown) || after.shown.length > earlier.length)) return true;
  if (after.value && (shows(after.value) || after.value !== before.value)) return true;
  if (field.isContentEditable === true && (shows(after.text) || after.text.length > before.text.length)) return true;
  return sought.length >= MIN_TEXT_SOUGHT_IN_SCOPE && shows(after.scopeText) && !shows(before.scopeText);
}

function isUnchanged({ field }, before, after) {
  return (
    (!after.value || after.value === before.value) &&
    after.shown === (before.shown ?? after.shown) &&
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
  if (!isUnchanged(receiver, before, after)) return null;
  return (
    "typing produced no observable change — the field value, its editable text, and the surrounding content are all " +
    "unchanged; the keystrokes did not land (the target may be inert or the input was intercepted)"
  );
}

const withoutSpace = (text) => natives.replace(text, /\s+/g, "");

/**
 * Whether the text that was aimed at before clearing is still there beside the typed text, whole or for the most part:
 * a clearing that took away only a piece, as one Backspace does where select-all did nothing, leaves one of its halves
 * whole. Spacing is left out, for a widget draws typed line feeds as lines. A single character turns up by chance, as
 * in the numbers of the lines.
 */
function oldTextStayed(shown, typed, replacing) {
  const old = withoutSpace(replacing);
  let rest = withoutSpace(shown);
  const sought = withoutSpace(typed);
  const at = sought ? natives.indexOf(rest, sought) : -1;
  if (at >= 0) rest = natives.slice(rest, 0, at) + natives.slice(rest, at + sought.length);
  const half = Math.floor(old.length / 2);
  const pieces =
    half >= MIN_TEXT_SOUGHT_IN_SCOPE ? [old, natives.slice(old, 0, half), natives.slice(old, half)] : [old];
  return old.length >= MIN_TEXT_SOUGHT_IN_SCOPE && natives.some(pieces, (piece) => natives.includes(rest, piece));
}

/**
 * Judges whether the keys landed, against the state that type_state.js answered before they were sent. Where they
 * went through a widget's own field, the answer also tells what the widget now shows, and, when `replacing` holds the
 * text that clearing was to remove, whether that text stayed.
 */
export default function (element, { typed, before, replacing, containerSymbol }) {
  const receiver = keyReceiver(element, containerSymbol);
  const after = stateOfField(receiver, element);
  const message = failureReason(receiver, after, natives.replaceAll(typed, "\n", ""), before);
  if (message) return { failed: true, message };
  if (!goesThroughWidget(receiver)) return { failed: false };
  const stayed = typeof replacing === "string" && oldTextStayed(after.shown, typed, replacing);
  return after.secret
    ? { failed: false, stayed }
    : { failed: false, stayed, holds: cut(collapse(after.shown), MAX_QUOTED_TEXT) };
}
