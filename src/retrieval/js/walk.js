// The walk of the composed tree, through shadow roots and slots, that turns texts and attributes into units.
//
// A node inherits a context: {shadowPath, landmarkAncestry, container, tableContext, ariaHidden, unrendered}.

import { natives } from "../../browser_assets/js/common/natives.js";
import { attempt, childNodesOf, isElement, isShadowRoot, parentOf, tagOf } from "../../browser_assets/js/common/dom.js";
import { attributeValuesOf } from "./attribute_values.js";
import { Containers } from "./containers.js";
import { frameNameOf, frameUrlOf, structuralElementKey } from "./frame_slots.js";
import { NodePaths, ShadowRoots, inputTypeOf, isText, lowerAttribute, roleOf, writtenNames } from "./nodes.js";
import { withoutUndefined } from "./output.js";
import { Tables, copyTableContext } from "./tables.js";

const EXCLUDED = new Set(["base", "head", "link", "meta", "noscript", "script", "source", "style", "template"]);

const LANDMARK_BY_ROLE = new Map(
  Object.entries({
    main: "main",
    navigation: "navigation",
    banner: "header",
    complementary: "aside",
    contentinfo: "footer",
  }),
);
const LANDMARK_BY_TAG = new Map(
  Object.entries({ main: "main", nav: "navigation", header: "header", aside: "aside", footer: "footer" }),
);

/** Each unit has lists of its own, which are most often empty or short. */
function copyOf(list) {
  const copy = [];
  for (let index = 0; index < list.length; index++) copy[index] = list[index];
  return copy;
}

const isAriaHidden = (element) => lowerAttribute(element, "aria-hidden") === "true";

function isSkipped(element, tag) {
  if (tag === "input") return inputTypeOf(element) === "hidden";
  return tag === "svg" ? isAriaHidden(element) : EXCLUDED.has(tag);
}

/** Empty for a slot that shows its fallback content, and for one outside any shadow tree. */
const assignedNodesOf = (slot) => attempt(() => slot.assignedNodes(), []);

/** Asks the slots, because the children of a closed root's host do not tell. */
function unslottedChildren(host, root) {
  const claimed = new Set(natives.flatMap([...natives.querySelectorAll(root, "slot")], assignedNodesOf));
  return natives.filter(childNodesOf(host), (node) => !claimed.has(node));
}

class Walk {
  #output;
  #presentation;
  #paths;
  #containers;
  #tables;
  #shadowRoots;
  /** A slotted node keeps the path of its light tree, which goes through its host. */
  #hostPaths = new Map();
  /**
   * The texts read so far, as {unit, parent, textNode, unrendered}, whose looks are read once the walk is done: style
   * and layout read in one run cost far less than the same reads made between the walk's reads of the tree.
   */
  #unpresented = [];

  constructor(output, presentation, shadowRoots, paths = new NodePaths(), tables = new Tables(paths)) {
    this.#output = output;
    this.#presentation = presentation;
    this.#shadowRoots = shadowRoots;
    this.#paths = paths;
    this.#containers = new Containers(paths);
    this.#tables = tables;
  }

  from(root, path, shadowPath) {
    this.#paths.rootAt(root, path);
    if (!this.#output.truncated) this.#visitElement(root, tagOf(root), path, { shadowPath, landmarkAncestry: [] });
    this.#presentTexts();
  }

  /** The styles of all the texts first, then their boxes. */
  #presentTexts() {
    const texts = this.#unpresented;
    this.#unpresented = [];
    for (let index = 0; index < texts.length; index++) {
      const { parent, unrendered } = texts[index];
      const isOwn = !isShadowRoot(parent);
      this.#presentation.readStyleOf(isOwn ? parent : parent.host, isOwn, unrendered);
    }
    for (let index = 0; index < texts.length; index++) this.#presentText(texts[index]);
  }

  #visitNodes(nodes, parentPath, context) {
    for (const node of nodes) {
      if (this.#output.truncated) return;
      if (isText(node)) this.#addText(node, parentPath, context);
      else if (isElement(node)) {
        const tag = tagOf(node);
        this.#visitElement(node, tag, `${parentPath}/${this.#paths.segment(node, tag)}`, context);
      }
    }
  }

  #visitElement(element, tag, path, inherited) {
    if (isSkipped(element, tag)) return;
    if (tag === "br") return this.#addLineBreak(element, path, inherited);

    this.#containers.prepareChildren(element, tag, path);
    if (tag === "table") this.#tables.prepare(element);
    const written = writtenNames(element);
    const context = this.#contextWithin(element, tag, written, path, inherited);
    for (const value of attributeValuesOf(element, tag, written)) this.#addAttribute(element, value, path, context);

    if (this.#output.truncated || tag === "textarea") return;
    if (tag === "iframe") return this.#addFrameSlot(element, path, context);
    const shadowRoot = this.#shadowRoots.of(element);
    if (shadowRoot) return this.#visitHost(element, shadowRoot, path, context);
    const assigned = tag === "slot" ? assignedNodesOf(element) : [];
    if (assigned.length === 0) return this.#visitNodes(childNodesOf(element), path, context);
    const host = parentOf(assigned[0]);
    this.#visitNodes(assigned, this.#hostPaths.get(host) ?? this.#paths.local(host), context);
  }

  #visitHost(host, root, path, context) {
    this.#hostPaths.set(host, path);
    const shadowPath = [...context.shadowPath, path];
    this.#visitNodes(childNodesOf(root), `${path}/#shadow-root[1]`, { ...context, shadowPath });
    this.#visitNodes(unslottedChildren(host, root), path, { ...context, container: undefined, unrendered: true });
  }

  /** The inherited context itself where the element changes nothing in it. */
  #contextWithin(element, tag, written, path, inherited) {
    const landmark = (written.role && LANDMARK_BY_ROLE.get(roleOf(element))) ?? LANDMARK_BY_TAG.get(tag);
    const container = this.#containers.enter(element, path, inherited.container);
    const tableContext = this.#tables.contextOf(element, tag) ?? inherited.tableContext;
    const ariaHidden = inherited.ariaHidden || Boolean(written["aria-hidden"] && isAriaHidden(element));
    const isUnchanged =
      !landmark &&
      container === inherited.container &&
      tableContext === inherited.tableContext &&
      ariaHidden === inherited.ariaHidden;
    if (isUnchanged) return inherited;
    return {
      shadowPath: inherited.shadowPath,
      landmarkAncestry: landmark ? [landmark, ...inherited.landmarkAncestry] : inherited.landmarkAncestry,
      container,
      tableContext,
      ariaHidden,
      unrendered: inherited.unrendered,
    };
  }

  #addText(node, domPath, context) {
    const sourceText = node.data;
    if (sourceText === "" || !this.#output.spend(sourceText)) return;
    const textPath = `${domPath}/${this.#paths.textSegment(node)}`;
    const unit = this.#addUnit(node.parentNode, "text", sourceText, domPath, textPath, context);
    this.#toPresent(unit, node.parentNode, node, context);
  }

  /** In running text a line break parts two words. Elsewhere the boxes say so. */
  #addLineBreak(lineBreak, path, context) {
    const parent = lineBreak.parentElement;
    const isInRunningText = parent && (this.#presentation.heading(parent) || natives.closest(parent, "p"));
    if (!isInRunningText || !this.#output.spend(" ")) return;
    const domPath = natives.slice(path, 0, natives.lastIndexOf(path, "/"));
    const unit = this.#addUnit(lineBreak, "text", " ", domPath, `${path}/@line-break`, context);
    this.#toPresent(unit, parent, undefined, context);
  }

  #toPresent(unit, parent, textNode, { unrendered }) {
    const texts = this.#unpresented;
    texts[texts.length] = { unit, parent, textNode, unrendered };
  }

  /** A text that sits directly in a shadow root is carried by the host, whose box is not its own. */
  #presentText({ unit, parent, textNode, unrendered }) {
    const presentation = this.#presentation;
    const carrier = isShadowRoot(parent) ? parent.host : parent;
    const fontSize = presentation.fontSize(carrier);
    const rendered = unrendered ? false : presentation.rendered(carrier, textNode);
    this.#present(unit, rendered, fontSize, presentation.heading(carrier));
    if (carrier !== parent) return;
    const rect = presentation.rect(carrier, fontSize);
    if (rect) unit.rect = rect;
    const paint = presentation.paint(carrier, textNode);
    if (paint) unit.paint = paint;
  }

  #addAttribute(element, { kind, name, text }, domPath, context) {
    if (!this.#output.spend(text)) return;
    const label = kind === "state-attribute" ? attempt(() => element.labels?.[0]) : undefined;
    const labelPath = isElement(label) ? this.#paths.local(label) : undefined;
    let heading = this.#presentation.heading(element);
    if (kind === "url-attribute") heading ??= this.#presentation.soleHeadingWithin(element);
    const unit = this.#addUnit(element, kind, text, domPath, `${domPath}/@${name}`, context, labelPath);
    this.#present(unit, kind === "image-alt" ? false : undefined, undefined, heading);
  }

  /**
   * Adds the unit of a value that `source` holds, with its context. What it looks like follows, as the keys of a unit
   * come in order. A text that sits directly in a shadow root counts as its host's.
   */
  #addUnit(source, kind, sourceText, domPath, textPath, context, labelPath) {
    const { container, tableContext } = context;
    const unit = { order: this.#output.nextOrder, kind, sourceText, domPath, textPath };
    if (labelPath) unit.labelPath = labelPath;
    unit.shadowPath = copyOf(context.shadowPath);
    unit.landmarkAncestry = copyOf(context.landmarkAncestry);
    if (container) unit.containerPath = container.path;
    if (container) unit.containerKind = container.kind;
    if (context.ariaHidden) unit.ariaHidden = true;
    if (tableContext) unit.tableContext = copyTableContext(tableContext);
    const { units } = this.#output;
    units[units.length] = unit;
    this.#output.sources.set(unit, isShadowRoot(source) ? source.host : source);
    return unit;
  }

  #present(unit, rendered, fontSize, heading) {
    if (rendered !== undefined) unit.rendered = rendered;
    if (fontSize) unit.fontSize = fontSize;
    if (heading) unit.headingLevel = heading.level;
    if (heading) unit.headingPath = this.#paths.local(heading.element);
  }

  #addFrameSlot(iframe, path, context) {
    const slot = withoutUndefined({
      order: this.#output.nextOrder,
      path,
      shadowPath: [...context.shadowPath],
      frameUrl: frameUrlOf(iframe),
      frameName: frameNameOf(iframe),
      slotKey: structuralElementKey(iframe),
      rendered: context.unrendered ? false : this.#presentation.rendered(iframe),
      rect: this.#presentation.quad(iframe),
    });
    natives.push(this.#output.frameSlots, slot);
    this.#output.sources.set(slot, iframe);
  }
}

/**
 * Adds to `output` what lies in `root`, under paths that start with `path` and with no context from above. What it
 * learns of shadow roots it keeps in `shadowRoots`.
 */
export function walkTree(root, path, output, presentation, shadowRoots) {
  new Walk(output, presentation, shadowRoots).from(root, path, []);
}

/**
 * The same for each of `roots`, as [element, path, shadowPath], such as the rows that a virtual list has mounted at
 * once, with no context from above but `shadowPath`, the paths of the shadow hosts that the root lies in, outermost
 * first. They share what is learnt of the tables that they lie in, which is read once for all of them. Answers, for
 * each root, the units and the frame slots that it added, in their order.
 */
export function walkTrees(roots, output, presentation) {
  const paths = new NodePaths();
  for (const [root, path] of roots) paths.rootAt(root, path);
  const tables = new Tables(paths);
  const shadowRoots = new ShadowRoots();
  const added = [];
  for (const [root, path, shadowPath] of roots) {
    const [units, frameSlots] = [output.units.length, output.frameSlots.length];
    new Walk(output, presentation, shadowRoots, paths, tables).from(root, path, shadowPath);
    const items = natives.concat(natives.slice(output.units, units), natives.slice(output.frameSlots, frameSlots));
    natives.push(
      added,
      natives.sort(items, (a, b) => a.order - b.order),
    );
  }
  return added;
}
