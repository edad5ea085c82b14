// Finds an element among those that the runtime perceived, and says how to reach it. Like the hosted service, this
// sees only the request, so an element that the capture missed or misdescribed cannot be acted on.
//
// A query is one of:
//   "#save"                        the element's id
//   "Save", /^Sa/                  one of its names: text, label, aria-label, placeholder, title, alt or value
//   { tag, text, nth, ...attrs }   all of these; `nth` picks one of several matches, counting from 0
//   (element) => boolean

import { inspect } from "node:util";

const FRAME_MARKER = ">>F>>";
const SHADOW_MARKER = ">>S>>";
const FIELD_TAGS = new Set(["input", "select", "textarea"]);
const CONTROL_TAGS = new Set([...FIELD_TAGS, "a", "button", "summary"]);

function namesOf({ text, attrs = {}, semantic_hints: hints = {} }) {
  const names = [attrs["aria-label"], text, hints.label, attrs.placeholder, attrs.title, attrs.alt, attrs.value];
  return names.map((name) => name?.replace(/\s+/g, " ").trim()).filter(Boolean);
}

const matchesText = (text, wanted) => (wanted instanceof RegExp ? wanted.test(text ?? "") : text === wanted);

function matches(element, query) {
  if (typeof query === "function") return query(element);
  if (typeof query === "string" && query.startsWith("#")) return matches(element, { id: query.slice(1) });
  if (typeof query === "string" || query instanceof RegExp) return matches(element, { text: query });
  const { tag, text, nth, ...attrs } = query;
  return (
    (tag === undefined || element.tag === tag) &&
    (text === undefined || namesOf(element).some((name) => matchesText(name, text))) &&
    Object.entries(attrs).every(([name, wanted]) => matchesText(element.attrs?.[name], wanted))
  );
}

/** A text belongs to its element, to that element's ancestors and to a control that it labels. Only one is meant. */
function mostSpecific(candidates) {
  const controls = candidates.filter(({ tag }) => CONTROL_TAGS.has(tag));
  const pool = controls.length > 0 ? controls : candidates;
  return pool.filter((outer) => !pool.some((inner) => inner.path.startsWith(`${outer.path}>`)));
}

/** The one perceived element of a decision request that `query` means. Throws when there is none, or several. */
export function findElement({ perception: { elements, url } }, query) {
  const found = mostSpecific(elements.filter((element) => matches(element, query)));
  const isAmbiguous = found.length > 1 && query.nth === undefined;
  const element = found[query.nth ?? 0];
  if (element && !isAmbiguous) return element;
  const listing = (isAmbiguous ? found : elements).map(
    (element) => `\n  <${element.tag}> ${element.selector} ${JSON.stringify(namesOf(element))}`,
  );
  throw new Error(
    `${isAmbiguous ? "several elements match" : "no element matches"} ${inspect(query)} at ${url}:${listing.join("")}`,
  );
}

/** "html[1]>html[1]>body[1]" → "html:nth-of-type(1) > body:nth-of-type(1)"; a path names its root twice. */
function pathToCss(path) {
  const steps = path.replace(/^(html\[1\]>)+(?=html\[1\])/, "").split(">");
  return steps.map((step) => step.replace(/\[(\d+)\]$/, ":nth-of-type($1)")).join(" > ");
}

/** The steps through one document: its shadow hosts by position, and then `last` inside the innermost root. */
function stepsWithinDocument(path, last) {
  const parts = path.split(SHADOW_MARKER).map(pathToCss);
  const hosts = parts.slice(0, -1).map((selector) => ({ op: "locator", selector }));
  return [...hosts, { selector: parts.at(-1), ...last }];
}

function locatorSteps({ path, selector }) {
  const documents = path.split(FRAME_MARKER);
  return [
    ...documents.slice(0, -1).flatMap((frame) => stepsWithinDocument(frame, { op: "frameLocator" })),
    ...stepsWithinDocument(documents.at(-1), { op: "locator", selector }),
    { op: "first" },
  ];
}

const point = (x, y) => (x === undefined || y === undefined ? undefined : { x, y });

/** The execution target of a perceived element. */
export function targetOf(element) {
  const { path, tag, selector, discoveryContainerSelector: container } = element;
  return {
    label: (FIELD_TAGS.has(tag) && element.semantic_hints?.label) || (namesOf(element)[0] ?? ""),
    inputLabel: element.semantic_hints?.label,
    tag,
    selector,
    locatorSteps: locatorSteps(element),
    fallbackDomPath: path,
    inShadowRoot: path.split(FRAME_MARKER).at(-1).includes(SHADOW_MARKER),
    insideFrame: path.includes(FRAME_MARKER),
    x: element.x,
    y: element.y,
    verifiedHitOffset: point(element.hitOffsetX, element.hitOffsetY),
    discoveryScroll: point(element.discoveryScrollX, element.discoveryScrollY),
    discoveryContainerScroll: container && {
      selector: container,
      top: element.discoveryContainerScrollTop ?? 0,
      left: element.discoveryContainerScrollLeft ?? 0,
    },
  };
}
