// Turns `region` into a select of its own: a "Colour" button whose press opens a list box of `count` options that
// scrolls in a box of its own and takes the focus itself, marking its active option by `aria-activedescendant`, as
// list boxes that move their active option by keys do. A click on an option chooses it and closes the list, and so
// does the list's losing the focus. The choices are noted in `region.chosen`.
window.mountFocusedListbox = (region, { count = 200 } = {}) => {
  region.chosen = [];
  const trigger = region.appendChild(document.createElement("button"));
  trigger.textContent = "Colour";
  let list = null;

  const close = () => {
    list?.remove();
    list = null;
  };
  const open = () => {
    close();
    list = region.appendChild(document.createElement("ul"));
    list.setAttribute("role", "listbox");
    list.tabIndex = -1;
    Object.assign(list.style, { height: "200px", width: "160px", overflow: "auto", margin: 0, padding: 0 });
    for (let index = 0; index < count; index++) {
      const option = list.appendChild(document.createElement("li"));
      const name = `Colour ${String(index).padStart(3, "0")}`;
      Object.assign(option, { textContent: name, id: `colour-${index}` });
      Object.assign(option.style, { height: "24px", listStyle: "none" });
      option.setAttribute("role", "option");
      option.addEventListener("click", () => {
        region.chosen.push(name);
        close();
        trigger.focus();
      });
    }
    list.setAttribute("aria-activedescendant", "colour-0");
    list.addEventListener("focusout", () => setTimeout(() => list?.contains(document.activeElement) || close()));
    list.focus();
  };
  trigger.addEventListener("mousedown", (event) => (event.preventDefault(), open()));
};
