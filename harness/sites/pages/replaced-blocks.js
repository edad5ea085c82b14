// Turns `region` into a list of `count` entries, "Entry 0" and so on, each with a Remove button, that shows the blocks
// of `block` rows around the one scrolled to, given as markup: whenever the list is scrolled into another block, all
// that it shows is replaced with markup of the rows anew, each row in the place that it had, as lists do that render a
// cluster of rows at a time. The list stands below `above` pixels of other content and is taller than what the window
// shows of it, so that a far row found at the window's foot is brought into view by scrolling the list too.
// `window.heard` lists each entry removed, as "Removed Entry 42".
window.mountReplacedBlocks = (region, options = {}) => {
  const { count = 600, rowHeight = 30, block = 3, above = 165, height = 900 } = options;
  const entries = Array.from({ length: count }, (_, index) => `Entry ${index}`);
  window.heard = [];
  document.body.style.margin = "0";
  Object.assign(region.style, {
    marginTop: `${above}px`,
    height: `${height}px`,
    width: "420px",
    overflowY: "auto",
    overflowAnchor: "none",
    font: "16px sans-serif",
  });

  const blockHeight = block * rowHeight;
  const shownBlocks = Math.ceil(height / blockHeight) + 2;
  let shown = null;
  const render = (force = false) => {
    const first = Math.max(0, Math.floor(region.scrollTop / blockHeight) - 1) * block;
    if (first === shown && !force) return;
    shown = first;
    const last = Math.min(entries.length, first + shownBlocks * block);
    const rows = [];
    for (let index = first; index < last; index++) {
      rows.push(
        `<li data-index="${index}" style="height: ${rowHeight}px; box-sizing: border-box; padding: 4px 8px">` +
          `<span>${entries[index]}</span> <button type="button" style="height: 22px">Remove</button></li>`,
      );
    }
    const below = Math.max(0, entries.length - last) * rowHeight;
    region.innerHTML =
      `<ul style="list-style: none; margin: 0; padding: ${first * rowHeight}px 0 ${below}px">` +
      rows.join("") +
      "</ul>";
  };

  region.addEventListener("scroll", () => render());
  region.addEventListener("click", ({ target }) => {
    const row = target.closest("li");
    if (!row || !target.matches("button")) return;
    const index = Number(row.dataset.index);
    window.heard.push(`Removed ${entries[index]}`);
    entries.splice(index, 1);
    render(true);
  });
  render(true);
};
