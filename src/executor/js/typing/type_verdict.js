import { natives } from "../../../browser_assets/js/common/natives.js";
import { collapse, cut } from "../../../browser_assets/js/common/strings.js";
import { isTextField, stateOfField, typingField } from "../fragments/typing_field.js";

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
function hasLanded(field, sought, before, after) {
  const shows = (text) => natives.includes(normalized(text), sought);
  if (after.value && (shows(after.value) || after.value !== before.value)) return true;
  if (field.isContentEditable === true && (shows(after.text) || after.text.length > before.text.length)) return true;
  return sought.length >= MIN_TEXT_SOUGHT_IN_SCOPE && shows(after.scopeText) && !shows(before.scopeText);
}

function isUnchanged(field, before, after) {
  return (
    (!after.value || after.value === before.value) &&
    normalized(after.scopeText) === normalized(before.scopeText) &&
    (field.isContentEditable !== true || after.text === before.text)
  );
}

function failureReason(element, field, typed, before) {
  const after = stateOfField(field, element);
  const truncated = truncation(field, after, typed);
  if (truncated) return truncated;

  const sought = normalized(typed);
  if (!sought || hasLanded(field, sought, before, after)) return null;
  if (isTextField(field) && field.disabled) return "the field is disabled — the typed text did not land";
  if (isTextField(field) && field.readOnly) return "the field is read-only — the typed text did not land";
  if (!isUnchanged(field, before, after)) return null;
  return (
    "typing produced no observable change — the field value, its editable text, and the surrounding content are all " +
    "unchanged; the keystrokes did not land (the target may be inert or the input was intercepted)"
  );
}

/** Judges whether the keys landed, against the state that type_state.js answered before they were sent. */
export default function (element, { typed, before, containerSymbol }) {
  const field = typingField(element, containerSymbol);
  const message = failureReason(element, field, natives.replaceAll(typed, "\n", ""), before);
  return message ? { failed: true, message } : { failed: false };
}
