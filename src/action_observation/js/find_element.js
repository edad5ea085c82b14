import { query } from "./query.js";

export default function ({ selector }) {
  return query(selector);
}
