// An element's markup, a few levels deep.

import { natives } from "../common/natives.js";
import { publicAttributes } from "../common/attributes.js";
import { isElement, tagOf } from "../common/dom.js";
import { cut } from "../common/strings.js";

const LEVELS = 3;
const MAX_LENGTH = 50000;
const VOID_TAGS = natives.split("area base br col embed hr img input link meta param source track wbr", " ");

function write(node, levels) {
  if (node.nodeType === 3)
    return natives.replaceAll(
      natives.replaceAll(natives.replaceAll(node.data, "&", "&amp;"), "<", "&lt;"),
      ">",
      "&gt;",
    );
  if (node.nodeType === 8) return `<!--${node.data}-->`;
  if (!isElement(node)) return "";

  const tag = tagOf(node);
  const attributes = natives.map(
    [...publicAttributes(node)],
    ([name, value]) => ` ${name}="${natives.replaceAll(value, '"', "&quot;")}"`,
  );
  const opening = `<${tag}${natives.join(attributes, "")}`;
  if (natives.includes(VOID_TAGS, tag)) return `${opening} />`;
  const children = levels > 1 ? natives.map([...node.childNodes], (child) => write(child, levels - 1)) : [];
  return `${opening}>${natives.join(children, "")}</${tag}>`;
}

export function markupOf(element) {
  const markup = write(element, LEVELS);
  return markup.length > MAX_LENGTH ? `${cut(markup, MAX_LENGTH)}... [truncated]` : markup;
}
