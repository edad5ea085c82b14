// Defines `<slotting-pane>`: its shadow root shows the host's children through a slot inside a box that scrolls, below
// more than the box shows, so that what the host holds is out of the box's view while the box rests at its top. The
// root is closed where the host has `data-mode="closed"`; the box rests scrolled to `data-rest-top` where it is given.
customElements.define(
  "slotting-pane",
  class extends HTMLElement {
    connectedCallback() {
      if (this.pane) return;
      this.pane = this.attachShadow({ mode: this.dataset.mode ?? "open" });
      this.pane.innerHTML = `<div style="height: 300px; width: 500px; overflow: auto; border: 1px solid #999">
          <div style="height: 380px">Above the slot</div>
          <slot></slot>
          <div style="height: 400px"></div>
        </div>`;
      this.pane.firstElementChild.scrollTop = Number(this.dataset.restTop ?? 0);
    }
  },
);
