// <row-list>: a component whose shadow root holds a list that recycles its row elements as it scrolls (recycling-list.js,
// loaded before this), mounted with the options in its `data-options` (JSON). A page with two of them holds two lists of
// the same markup, each the only one in its own root. The element's `list` is its list.
customElements.define(
  "row-list",
  class extends HTMLElement {
    connectedCallback() {
      if (this.list) return;
      this.list = this.attachShadow({ mode: "open" }).appendChild(document.createElement("div"));
      this.list.id = "list";
      window.mountRecyclingList(this.list, JSON.parse(this.dataset.options ?? "{}"));
    }
  },
);
