// Turns `region` into a drop-down of `count` items, as virtual-list libraries draw one: the list's pane hides its
// overflow, so that no scroll bar shows, follows the wheel by a listener of its own, and renders the rows in view at
// its scroll position, in a spacer as tall as every row. The items chosen are noted in `region.chosen`.
window.mountWheelList = (region, count) => {
  const ROW_PX = 32;
  const VISIBLE = 8;
  region.chosen = [];
  const dropdown = region.appendChild(document.createElement("div"));
  dropdown.setAttribute("role", "listbox");
  // Focusable, as a list box is, which lets it have the keys while an option is active.
  dropdown.tabIndex = 0;
  dropdown.style.cssText = "width:200px;overflow:hidden;border:1px solid #888";
  const pane = dropdown.appendChild(document.createElement("div"));
  pane.style.cssText = `height:${ROW_PX * VISIBLE}px;overflow:hidden`;
  const spacer = pane.appendChild(document.createElement("div"));
  spacer.style.cssText = `position:relative;height:${ROW_PX * count}px`;

  const render = () => {
    const first = Math.floor(pane.scrollTop / ROW_PX);
    spacer.replaceChildren();
    for (let index = first; index < Math.min(count, first + VISIBLE + 1); index++) {
      const row = spacer.appendChild(document.createElement("div"));
      row.setAttribute("role", "option");
      row.textContent = `Item ${index}`;
      row.style.cssText = `position:absolute;top:${index * ROW_PX}px;height:${ROW_PX}px;width:100%`;
      row.addEventListener("click", () => region.chosen.push(row.textContent));
    }
  };
  pane.addEventListener("scroll", render);
  pane.addEventListener(
    "wheel",
    (event) => {
      event.preventDefault();
      pane.scrollTop += event.deltaY;
    },
    { passive: false },
  );
  render();
};
