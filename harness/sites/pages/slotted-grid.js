// <slotted-grid>, a data grid as design systems build it: its scroller and its table live in its shadow root, open or
// closed by its "mode" attribute, and the texts of its header and cells are light-DOM children that it assigns to the
// slots of its cells, a window of rows at a time, as it scrolls. Its table has a pool of rows, placed where the rows
// they show belong; every other row's texts wait unassigned in the light DOM, where nothing renders them.
//
//   <slotted-grid id="grid" columns="Name,Email"></slotted-grid>
//   grid.setRows([["Person 0", "person0@example.com"], ...]);
const ROW_HEIGHT = 25;
const HEIGHT = 500;

const STYLE = `
  :host { display: block; width: 600px; height: ${HEIGHT}px; border: 1px solid #888; font: 14px sans-serif }
  .scroller { height: 100%; overflow-y: auto }
  table, thead, tbody { display: block }
  thead { position: sticky; top: 0; z-index: 1; background: #eee }
  tbody { position: relative }
  tr { display: flex; height: ${ROW_HEIGHT}px }
  tbody tr { position: absolute; left: 0; right: 0 }
  th, td { flex: 1; text-align: left; overflow: hidden; white-space: nowrap }`;

class SlottedGrid extends HTMLElement {
  #root;
  #columns;
  #rows = [];
  #pool = [];
  /** The cells of the rows in the window. */
  #assigned = [];
  #scroller;
  #body;

  connectedCallback() {
    if (this.#root) return;
    this.#root = this.attachShadow({ mode: this.getAttribute("mode") ?? "open" });
    this.#columns = (this.getAttribute("columns") ?? "").split(",");
    const headers = this.#columns.map((_, column) => `<th><slot name="header-${column}"></slot></th>`).join("");
    this.#root.innerHTML = `<style>${STYLE}</style>
      <div class="scroller"><table><thead><tr>${headers}</tr></thead><tbody></tbody></table></div>`;
    this.#scroller = this.#root.querySelector(".scroller");
    this.#body = this.#root.querySelector("tbody");
    this.#scroller.addEventListener("scroll", () => this.#render());
    this.append(...this.#columns.map((text, column) => this.#text(text, `header-${column}`)));
  }

  /** Replaces the rows, each an array of texts, one a column. */
  setRows(rows) {
    for (const { cells } of this.#rows) for (const cell of cells) cell.remove();
    this.#assigned = [];
    this.#rows = rows.map((texts) => ({ cells: texts.map((text) => this.#text(text)) }));
    this.append(...this.#rows.flatMap(({ cells }) => cells));
    this.#body.style.height = `${rows.length * ROW_HEIGHT}px`;
    const poolSize = Math.min(rows.length, Math.ceil(HEIGHT / ROW_HEIGHT) + 1);
    this.#pool = Array.from({ length: poolSize }, (_, row) => {
      const element = document.createElement("tr");
      element.innerHTML = this.#columns
        .map((_, column) => `<td><slot name="cell-${row}-${column}"></slot></td>`)
        .join("");
      return element;
    });
    this.#body.replaceChildren(...this.#pool);
    this.#render();
  }

  #text(text, slot) {
    const element = document.createElement("span");
    element.textContent = text;
    if (slot) element.slot = slot;
    return element;
  }

  #render() {
    const first = Math.max(
      0,
      Math.min(Math.floor(this.#scroller.scrollTop / ROW_HEIGHT), this.#rows.length - this.#pool.length),
    );
    for (const cell of this.#assigned) cell.removeAttribute("slot");
    this.#assigned = this.#rows.slice(first, first + this.#pool.length).flatMap(({ cells }) => cells);
    this.#pool.forEach((element, row) => {
      const index = first + row;
      element.style.top = `${index * ROW_HEIGHT}px`;
      element.setAttribute("aria-rowindex", String(index + 2));
      this.#rows[index].cells.forEach((cell, column) => (cell.slot = `cell-${row}-${column}`));
    });
  }
}

customElements.define("slotted-grid", SlottedGrid);
