import { query } from "./query.js";

export default function ({ selector }) {
  const element = query(selector);
  return element ? { x: element.scrollLeft, y: element.scrollTop } : null;
}
