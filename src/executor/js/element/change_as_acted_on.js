import { changeAsActedOn } from "./held_target.js";

/**
 * Null while the element stands for the perceived target that `identity` tells of, else what it reads now, or why the
 * check could not be made, by `changeAsActedOn`.
 */
export default function (element, { identity }) {
  return changeAsActedOn(element, identity);
}
