// Gathers every text that could name each of a list of elements, keyed by the selectors as the request spells them.

import { natives } from "../common/natives.js";
import { publicAttributes } from "../common/attributes.js";
import { attempt, cached, dictionary, parentOf, renderedTextOf, tagOf } from "../common/dom.js";
import {
  lightComposedText,
  pseudoContents,
  referencedText,
  renderedText,
  shadowText,
  suggestionsOf,
} from "../common/text.js";
import { SelectorLookup } from "../common/selector_lookup.js";
import { withoutExcessGibberish } from "./gibberish.js";
import { withNativeGeometry } from "./native_geometry.js";
import { NearestLabels } from "./nearest_label.js";

const MAX_ANCESTORS = 20;
const INTERACTIVE_TAGS = ["button", "input", "select", "textarea", "summary"];
const INTERACTIVE_ROLES = natives.match(
  `
  button link menuitem menuitemcheckbox menuitemradio tab option radio checkbox switch combobox listbox searchbox
  spinbutton slider textbox`,
  /\S+/g,
);
const REFERENCE_ATTRIBUTES = ["aria-labelledby", "aria-errormessage", "aria-describedby"];

const trimmedAttribute = (element, name) => natives.trim(natives.getAttribute(element, name) ?? "");
const saysSomething = ({ value }) => value.length > 1;

function isInteractive(element) {
  if (natives.includes(INTERACTIVE_TAGS, tagOf(element))) return true;
  if (tagOf(element) === "a" && trimmedAttribute(element, "href")) return true;
  if (natives.includes(INTERACTIVE_ROLES, natives.toLowerCase(natives.getAttribute(element, "role") ?? "")))
    return true;
  return Boolean(trimmedAttribute(element, "aria-label"));
}

function accessibleName(element) {
  return (
    trimmedAttribute(element, "aria-label") ||
    referencedText(element, "aria-labelledby") ||
    trimmedAttribute(element, "title") ||
    renderedText(element)
  );
}

/** The nearest ancestors below the body. */
function ancestorsOf(element) {
  const ancestors = [];
  for (let node = parentOf(element); node && ancestors.length < MAX_ANCESTORS; node = parentOf(node)) {
    if (node === document.body || node === document.documentElement) break;
    natives.push(ancestors, node);
  }
  return ancestors;
}

function textSources(element) {
  return [
    { src: "text", value: natives.trim(lightComposedText(element)) },
    ...natives.map(REFERENCE_ATTRIBUTES, (src) => ({ src, value: referencedText(element, src) })),
    { src: "shadow", value: shadowText(element) },
    { src: "datalist", value: natives.join(suggestionsOf(element), " ") },
  ];
}

class SearchBundle {
  value = { flat: dictionary(), sources: dictionary(), ownerNames: dictionary(), neighborLabels: dictionary() };

  /** Listed element to the first selector that found it. */
  #listed;
  #labels = new NearestLabels();
  /** Listed elements nest, so each is read once and not once for every ancestor. */
  #markup = new Map();
  #listedInside = new Map();

  constructor(listed) {
    this.#listed = listed;
  }

  add({ selector, isSelf, element }) {
    const gathered = [...this.#markupSources(element), ...textSources(element)];
    const ownerName = this.#ownerName(element);
    if (ownerName.length > 1) this.value.ownerNames[selector] = ownerName;
    if (isSelf === false) natives.push(gathered, { src: "owner-name", value: ownerName });

    const label = natives.trim(renderedTextOf(element)) ? null : this.#neighborLabel(element);
    if (label) this.value.neighborLabels[selector] = label;

    const sources = withoutExcessGibberish(natives.filter(gathered, saysSomething));
    const flat = natives.join(
      natives.filter([...new Set(natives.map(sources, ({ value }) => value))], (value) => natives.trim(value)),
      " ",
    );
    if (flat) this.value.flat[selector] = flat;
    if (sources.length > 0) this.value.sources[selector] = sources;
  }

  /** The attributes and pseudo contents of the element and its descendants. */
  #markupSources(root) {
    const read = (element) => ({ attributes: [...publicAttributes(element)], pseudo: pseudoContents(element) });
    return natives.flatMap([root, ...natives.querySelectorAll(root, "*")], (element) => {
      const { attributes, pseudo } = cached(this.#markup, element, read);
      return [
        ...natives.map(attributes, ([src, value]) => (element === root ? { src, value, own: true } : { src, value })),
        ...natives.map(pseudo, (value) => ({ src: "pseudo", value })),
      ];
    });
  }

  /** An owner that is listed speaks for itself. */
  #ownerName(element) {
    const owner = natives.find(ancestorsOf(element), isInteractive);
    return owner && !this.#listed.has(owner) ? accessibleName(owner) : "";
  }

  #neighborLabel(element) {
    for (const ancestor of ancestorsOf(element)) {
      const label = this.#labels.of(element, ancestor);
      if (!label) continue;
      const inside = cached(this.#listedInside, ancestor, () =>
        natives.filter([...natives.keys(this.#listed)], (other) => ancestor.contains(other)),
      );
      const others = natives.map(
        natives.filter(inside, (other) => !other.contains(element)),
        (other) => this.#listed.get(other),
      );
      return { ...label, others };
    }
    return null;
  }
}

export default function (requests) {
  const lookup = new SelectorLookup(document);
  const entries = natives.filter(
    natives.map(requests, (request) => ({ ...request, element: lookup.elementOf(request.selector) })),
    ({ element }) => element,
  );
  const listed = new Map();
  for (const { element, selector } of entries) cached(listed, element, () => selector);

  const bundle = new SearchBundle(listed);
  withNativeGeometry(() => natives.forEach(entries, (entry) => attempt(() => bundle.add(entry))));
  return bundle.value;
}
