// Tells the ids, classes and attribute values that survive a reload from those that are generated or reflect state.

import { natives } from "../common/natives.js";

const oneOf = (words) => natives.join(natives.split(natives.trim(words), /\s+/), "|");

const STATE_WORDS = oneOf(`
  active selected selecting deselected focus focused hover hovered over highlight highlighted today checked unchecked
  pressed expanded collapsed open opened closed disabled enabled loading loaded dragging dropping animating
  transitioning current visible hidden invalid valid error dirty touched pristine available unavailable busy`);
const RANGE_WORDS = oneOf(`
  in-range start-range end-range range-start range-end range-hover range-hover-start range-hover-end in-selecting-range
  start-date end-date current-day keyboard-selected focus-visible focus-within drag-over`);
const STATE_DATA_NAMES = oneOf(`
  state selected active checked expanded collapsed open closed focus focused focus-visible hover hovered highlighted
  loading disabled pressed current dragging animating visible hidden busy status orientation`);
const STATUSES = oneOf(`
  online offline away busy idle active inactive typing live paused playing stopped muted unmuted connected
  disconnected loading saving`);

const STATE_CLASS = new RegExp(`^(is|has|was)-|(^|-)(${STATE_WORDS}|${RANGE_WORDS})$`);
const STATE_DATA = new RegExp(`^data-(${STATE_DATA_NAMES}|[a-z-]*(intersect|in-?view|entrance)[a-z-]*)$`);
const STATUS_SUFFIX = new RegExp(`\\((${STATUSES})\\)\\s*$`, "i");
// React's ids from `useId`: ":r1:" and "«r1»" in its earlier versions, "_r_1_" (or "_R_…_" from the server) since.
const LIBRARY_ID =
  /^(ember|radix-|headlessui-|react-aria|downshift-|mui-|mantine-|uppy-|rc[_-]|«?:[a-z\d-]|_r_[\da-z]+_)/i;
const UUID = /[\da-f]{8}(-[\da-f]{4}){3}-[\da-f]{12}/i;
const TRACKING_PARAMETER = /(^|[?&#])(x-amz-[a-z-]+|utm_[a-z]+|_gl|sid|session|signature|expires|token|hash)=/i;
const IMAGE_PARAMETER = /(^|[?&#])(w|q|h|dpr|fit|auto)=/i;
const HASHED_FILE_NAME = /\.[\da-f]{6,}\.[a-z\d]{2,6}$/i;

const TEXT_ATTRIBUTES = ["aria-label", "title", "alt", "placeholder", "for", "name"];
const MAX_DATA_VALUE_LENGTH = 100;

export const isBlank = (value) => !natives.trim(value ?? "");

function isGenerated(token) {
  if (natives.test(/^(ng|css|jsx|sc|kyt)-/i, token)) return true;
  const tail = natives.exec(/^[a-z]{1,4}-([a-z\d+]{4,})$/i, token)?.[1];
  return tail !== undefined && natives.test(/[A-Z\d+]/, tail);
}

function isStateClass(name) {
  const dashed = natives.replace(natives.replace(name, /([a-z\d])([A-Z])/g, "$1-$2"), /[_-]+/g, "-");
  return natives.test(STATE_CLASS, natives.toLowerCase(natives.replace(dashed, /^-|-$/g, "")));
}

export const isUsableClass = (name) => !natives.test(/^\d*$/, name) && !isGenerated(name) && !isStateClass(name);

const isDynamicId = (id) =>
  natives.test(LIBRARY_ID, id) || natives.test(UUID, id) || natives.test(/\d{3}$/, id) || isGenerated(id);

export const isStableId = (id) => Boolean(id) && !isDynamicId(id);

export function isUsableDataAttribute(name, value) {
  return (
    natives.startsWith(name, "data-") &&
    !natives.test(STATE_DATA, name) &&
    !isBlank(value) &&
    value.length <= MAX_DATA_VALUE_LENGTH
  );
}

function isVolatileUrl(name, url) {
  if (natives.test(TRACKING_PARAMETER, url) || (name === "src" && natives.test(IMAGE_PARAMETER, url))) return true;
  const fileName = natives.at(natives.split(natives.split(url, /[?#]/)[0], "/"), -1);
  return natives.test(HASHED_FILE_NAME, fileName) && natives.test(/\d/, fileName);
}

function endsInRandomPiece(text) {
  const piece = natives.exec(/[_-]([^_-]{4,16})$/, text)?.[1] ?? "";
  return natives.test(/\d[a-z]/i, piece) && natives.test(/[a-z]\d/i, piece);
}

function isVolatileText(name, text) {
  const holdsCount = natives.test(/\d/, text) && !natives.test(/^\D*\d{1,2}$/, natives.trim(text));
  const isRotatingPrompt = name === "placeholder" && text.length >= 40 && natives.match(text, /\s/g)?.length >= 5;
  return holdsCount || isRotatingPrompt || endsInRandomPiece(text) || natives.test(STATUS_SUFFIX, text);
}

/** Whether the attribute is likely to read differently on the next visit. */
export function isVolatile(name, value) {
  if (name === "href" || name === "src") return isDynamicId(value) || isVolatileUrl(name, value);
  return natives.includes(TEXT_ATTRIBUTES, name) && (isDynamicId(value) || isVolatileText(name, value));
}
