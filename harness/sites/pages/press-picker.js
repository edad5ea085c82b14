// Turns `region` into a picker: a "Fruit" button that opens a list of options. As many widget libraries do, the list
// chooses an option on `chooseOn` ("mousedown", "pointerup", or "focus", which the press gives the option), and then
// takes itself off the page before any click: `close` "remove" removes it, "hide" hides it, and "blur" hands the focus
// back to the button and moves the list out of the pointer's way. The choices are noted in `region.chosen`. With
// `slidesOnPress`, a press on an option only moves the list aside, and chooses nothing. The button opens the list on
// `opensOn`; with `shieldsPage`, as modal pickers do, the page outside the open list takes no pointer events, so that
// the release of the press that opened it reaches the body.
window.mountPressPicker = (
  region,
  { chooseOn = "mousedown", close = "remove", slidesOnPress = false, opensOn = "click", shieldsPage = false } = {},
) => {
  region.chosen = [];
  const trigger = region.appendChild(document.createElement("button"));
  trigger.textContent = "Fruit";
  let list = null;

  const closeList = () => {
    if (shieldsPage) document.body.style.pointerEvents = "";
    if (close === "remove") list.remove();
    else if (close === "hide") list.style.display = "none";
    else {
      trigger.focus();
      list.style.marginLeft = "300px";
    }
  };
  const open = () => {
    list?.remove();
    list = region.appendChild(document.createElement("ul"));
    list.setAttribute("role", "listbox");
    list.style.width = "120px";
    if (shieldsPage) {
      document.body.style.pointerEvents = "none";
      Object.assign(list.style, { pointerEvents: "auto", marginLeft: "200px" });
    }
    for (const fruit of ["Apple", "Banana", "Cherry"]) {
      const option = list.appendChild(document.createElement("li"));
      Object.assign(option, { textContent: fruit, tabIndex: -1 });
      option.setAttribute("role", "option");
      option.addEventListener(chooseOn, () => {
        if (slidesOnPress) {
          list.style.marginLeft = "300px";
          return;
        }
        region.chosen.push(fruit);
        closeList();
      });
    }
  };
  trigger.addEventListener(opensOn, (event) => (event.preventDefault(), open()));
};
