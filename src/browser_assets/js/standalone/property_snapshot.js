// Describes an object's properties by their paths, the form that the stand-alone snapshots use in place of a graph.

import { natives } from "../common/natives.js";
import { attempt } from "../common/dom.js";
import { classify, elementIdOf, ownKeys } from "../snapshot/property_graph.js";

const KEYS_PER_OBJECT = 256;

/** [name, value] for the first `limit` own properties that can be read. */
function propertiesOf(object, limit) {
  return natives.flatMap(ownKeys(object, limit), (name) => attempt(() => [[name, object[name]]], []));
}

/** `budget` is {depth, objects, rootKeys}. Undefined for an object without own properties. */
export function propertySnapshot(root, budget, { listTruthy = false } = {}) {
  const properties = propertiesOf(root, budget.rootKeys);
  if (properties.length === 0) return undefined;

  const own = natives.map(properties, ([name, value]) => [name, classify(value), Boolean(value)]);
  const found = {
    own,
    functions: [],
    arrays: [],
    ...(listTruthy && { truthy: [] }),
    arrayProperties: [],
    elements: [],
  };
  const queue = new Map();

  function visit(value, path, isInArray) {
    const type = classify(value);
    if (isInArray) natives.push(found.arrayProperties, [path, type, Boolean(value)]);
    if (type === "array") natives.push(found.arrays, path);

    if (type === "function") natives.push(found.functions, path);
    else if (type === "element") {
      if (elementIdOf(value)) natives.push(found.elements, [path, elementIdOf(value)]);
    } else if (type === "array" || type === "object") {
      const hasRoom = path.length < budget.depth && queue.size < budget.objects;
      if (hasRoom && !queue.has(value)) queue.set(value, { path, isArray: type === "array" });
    } else if (value && found.truthy) natives.push(found.truthy, path);
  }

  for (const [name, value] of properties) visit(value, [name], false);
  for (const [object, { path, isArray }] of queue) {
    for (const [name, value] of propertiesOf(object, KEYS_PER_OBJECT)) visit(value, [...path, name], isArray);
  }
  return found;
}
