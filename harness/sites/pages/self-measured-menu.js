// A menu element of its own that answers for its box with its surface's, as menu components do so that what positions
// popups against them measures what shows. Its host lays out with no height (`display: flex`, the surface out of flow)
// or with no box at all (`display: contents`, by `hostDisplay`); its surface, in its shadow root, stands in the top
// layer as a popover and scrolls `count` slotted items. `mountSelfMeasuredMenu` opens one under a button in `region`.
class SelfMeasuredMenu extends HTMLElement {
  #surface;

  constructor() {
    super();
    const root = this.attachShadow({ mode: "open" });
    root.innerHTML = `<style>
        :host { display: var(--host-display, contents) }
        .surface { position: fixed; inset: auto; margin: 0; padding: 0; border: 1px solid; width: 200px; height: 300px;
                   overflow: auto; background: white }
        slot { display: block }
      </style>
      <div class="surface" popover="manual"><slot></slot></div>`;
    this.#surface = root.querySelector(".surface");
  }

  /** Opens the surface at the viewport point (left, top). */
  openAt(left, top) {
    Object.assign(this.#surface.style, { left: `${left}px`, top: `${top}px` });
    this.#surface.showPopover();
  }

  getBoundingClientRect() {
    return this.#surface.getBoundingClientRect();
  }

  getClientRects() {
    return this.#surface.getClientRects();
  }
}
customElements.define("self-measured-menu", SelfMeasuredMenu);

window.mountSelfMeasuredMenu = (region, { count = 40, hostDisplay = "contents" } = {}) => {
  const anchor = region.appendChild(document.createElement("button"));
  anchor.textContent = "Actions";
  const menu = region.appendChild(document.createElement("self-measured-menu"));
  menu.style.setProperty("--host-display", hostDisplay);
  for (let index = 0; index < count; index++) {
    const item = menu.appendChild(document.createElement("button"));
    item.textContent = `Action ${index}`;
    item.setAttribute("role", "menuitem");
    Object.assign(item.style, { display: "block", width: "100%", height: "28px" });
  }
  const { left, bottom } = anchor.getBoundingClientRect();
  menu.openAt(left, bottom + 4);
};
