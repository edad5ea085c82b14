// Where a cell lies in its table, and which header cells label it.

import { natives } from "../../browser_assets/js/common/natives.js";
import { attempt, tagOf } from "../../browser_assets/js/common/dom.js";
import { collapse } from "../../browser_assets/js/common/strings.js";
import { renderedText } from "../../browser_assets/js/common/text.js";
import { lowerAttribute } from "./nodes.js";

/** Beyond this a number would reach the host as something other than an integer. */
const exact = (number) => Math.min(number, Number.MAX_SAFE_INTEGER);

const spanOf = (cell, name) => exact(Math.max(1, parseInt(natives.getAttribute(cell, name), 10) || 1));

/**
 * The table's own cells, row by row, each over rows [top, bottom) and columns [left, right) of the grid. Occupancy is
 * kept as those ranges, so a huge span costs no more than a small one.
 */
function placeCells(table) {
  const placed = [];
  let reachingDown = [];
  natives.forEach([...(table.rows ?? [])], (row, top) => {
    const obstacles = natives.sort(
      natives.filter(reachingDown, (cell) => cell.bottom > top),
      (a, b) => a.left - b.left,
    );
    reachingDown = [...obstacles];
    let left = 0;
    let passed = 0;
    for (const element of row.cells) {
      while (passed < obstacles.length && obstacles[passed].left <= left) {
        left = Math.max(left, obstacles[passed++].right);
      }
      const rowSpan = spanOf(element, "rowspan");
      const columnSpan = spanOf(element, "colspan");
      const bottom = top + rowSpan;
      const cell = { element, row, rowSpan, columnSpan, top, left, bottom, right: exact(left + columnSpan) };
      natives.push(placed, cell);
      if (rowSpan > 1) natives.push(reachingDown, cell);
      left = cell.right;
    }
  });
  return placed;
}

/**
 * The row of the whole table that a cell lies in, 0-based, where its aria-rowindex or its row's tells it, as those of
 * a table that mounts only some of its rows do; else its place among the rows there are.
 */
function rowIndexOf({ element, row, top }) {
  for (const node of [element, row]) {
    const told = parseInt(natives.getAttribute(node, "aria-rowindex"), 10);
    if (told >= 1) return exact(told - 1);
  }
  return top;
}

/** `headers` are in table order. */
function headersOf(cell, headers) {
  const rowHeaders = [];
  const columnHeaders = [];
  for (const { place, scope, entry } of headers) {
    if (place.top > cell.top) break;
    if (place === cell) continue;
    const coversRow = cell.top < place.bottom;
    if (scope === "row" || scope === "rowgroup" || (!scope && place.left < cell.left && coversRow)) {
      if (coversRow) natives.push(rowHeaders, entry);
    } else if (place.left < cell.right && cell.left < place.right) {
      natives.push(columnHeaders, entry);
    }
  }
  return { rowHeaders, columnHeaders };
}

/** Valid while the DOM is unchanged. */
export class Tables {
  #paths;
  #cells = new Map();
  #prepared = new Set();

  constructor(paths) {
    this.#paths = paths;
  }

  /** Call it before the table's cells are asked about. */
  prepare(table) {
    this.#prepared.add(table);
    const places = placeCells(table);
    const tablePath = this.#paths.local(table);
    const headers = natives.map(
      natives.filter(places, ({ element }) => tagOf(element) === "th"),
      (place) => this.#header(place),
    );
    for (const place of places) this.#cells.set(place.element, { place, tablePath, headers });
  }

  /**
   * The "tableContext" of what lies in `element`, when that is a cell of a table. A walk that starts inside a table,
   * as at the rows that a virtual list mounted, has not met the table yet: it is prepared now, once for all of them.
   */
  contextOf(element, tag) {
    if (tag !== "td" && tag !== "th") return undefined;
    if (!this.#cells.has(element)) this.#prepareAround(element);
    if (!this.#cells.has(element)) return undefined;
    const { place, tablePath, headers } = this.#cells.get(element);
    const { left, rowSpan, columnSpan } = place;
    const rowIndex = rowIndexOf(place);
    return { tablePath, rowIndex, columnIndex: left, rowSpan, columnSpan, ...headersOf(place, headers) };
  }

  #prepareAround(cell) {
    const table = attempt(() => natives.closest(cell, "table"));
    if (table && !this.#prepared.has(table)) this.prepare(table);
  }

  #header(place) {
    const { element } = place;
    const text = attempt(() => collapse(renderedText(element)), "");
    return { place, scope: lowerAttribute(element, "scope"), entry: { text, path: this.#paths.local(element) } };
  }
}

/** No object occurs twice in an answer, which an SDK might take for a cycle. */
export function copyTableContext(context) {
  const copy = (headers) => natives.map(headers, (header) => ({ ...header }));
  return { ...context, rowHeaders: copy(context.rowHeaders), columnHeaders: copy(context.columnHeaders) };
}
