// Defines <swapping-toolbar>, a component whose closed shadow root holds a "Save" and a "Delete" button in a toolbar.
// `toolbar.swap()` moves Delete before Save, as a component does that orders its actions anew on an update; with
// `toolbar.swapsOnPress` set, the first press in the toolbar does so, as the pointer goes down on Save. A click of
// either is noted in `toolbar.pressed`.
customElements.define(
  "swapping-toolbar",
  class extends HTMLElement {
    pressed = [];
    swapsOnPress = false;

    constructor() {
      super();
      const root = this.attachShadow({ mode: "closed" });
      const bar = root.appendChild(document.createElement("div"));
      bar.setAttribute("role", "toolbar");
      for (const name of ["Save", "Delete"]) {
        const button = bar.appendChild(document.createElement("button"));
        button.textContent = name;
        button.addEventListener("click", () => this.pressed.push(name));
      }
      this.swap = () => bar.prepend(bar.lastElementChild);
      bar.addEventListener("pointerdown", () => {
        if (!this.swapsOnPress) return;
        this.swapsOnPress = false;
        this.swap();
      });
    }
  },
);
