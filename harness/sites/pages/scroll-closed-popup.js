// Turns `region` into a picker: a "Colour" button that opens a popup of forty colours, which scrolls in a list of its
// own. As popups that stay beside their trigger do, the popup closes on any scroll, heard at the window as it is
// captured, of something that holds the trigger: the document's, or a pane's around it. A scroll of the popup's own
// list leaves it open. The colours chosen are noted in `region.chosen`; with `open`, the popup is open from the start.
const COLOURS = Array.from({ length: 40 }, (_, index) => `Colour ${String(index).padStart(2, "0")}`);

window.mountScrollClosedPopup = (region, { open = false } = {}) => {
  region.chosen = [];
  const trigger = region.appendChild(document.createElement("button"));
  trigger.textContent = "Colour";
  let popup = null;

  const close = () => {
    popup?.remove();
    popup = null;
    removeEventListener("scroll", closeOnScroll, true);
  };
  const closeOnScroll = ({ target }) => {
    if (target instanceof Node && target.contains(trigger)) close();
  };
  const show = () => {
    close();
    popup = region.appendChild(document.createElement("ul"));
    popup.setAttribute("role", "listbox");
    popup.setAttribute("aria-label", "Colours");
    Object.assign(popup.style, { height: "120px", width: "140px", overflow: "auto", margin: 0, padding: 0 });
    for (const colour of COLOURS) {
      const option = popup.appendChild(document.createElement("li"));
      option.textContent = colour;
      option.setAttribute("role", "option");
      option.style.listStyle = "none";
      option.addEventListener("click", () => {
        region.chosen.push(colour);
        close();
      });
    }
    addEventListener("scroll", closeOnScroll, true);
  };
  trigger.addEventListener("click", show);
  if (open) show();
};
