// Turns `region`, a block of a page that the window scrolls, into a list of `count` rows, "Row 0" and so on, each with a
// button "Open", of which only those in and near the viewport are mounted, as a list virtualised over the window is:
// it renders on the window's scroll events, from where the window stands. Each mounted row is an element of its own,
// placed absolutely, and made anew when its row comes back into range; the elements stand in the rows' order. A press of a row's button adds the row's text
// to the region's `pressed`.
window.mountWindowList = (region, { count, rowHeight = 40, overscan = 2 }) => {
  region.pressed = [];
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const mounted = new Map();

  const rowOf = (index) => {
    const row = document.createElement("div");
    row.className = "row";
    row.style.cssText = `position: absolute; top: ${index * rowHeight}px; height: ${rowHeight}px`;
    row.append(`Row ${index} `);
    const open = row.appendChild(document.createElement("button"));
    open.textContent = "Open";
    open.addEventListener("click", () => region.pressed.push(`Row ${index}`));
    return row;
  };

  const render = () => {
    const top = window.scrollY - (content.getBoundingClientRect().top + window.scrollY);
    const first = Math.max(0, Math.floor(top / rowHeight) - overscan);
    const last = Math.min(count - 1, Math.ceil((top + window.innerHeight) / rowHeight) + overscan);
    for (const [index, row] of mounted) {
      if (index >= first && index <= last) continue;
      row.remove();
      mounted.delete(index);
    }
    // In the rows' order, as a framework keeps the rows of a keyed list.
    let before = null;
    for (let index = last; index >= first; index--) {
      if (!mounted.has(index)) mounted.set(index, content.insertBefore(rowOf(index), before));
      before = mounted.get(index);
    }
  };
  window.addEventListener("scroll", render, { passive: true });
  render();
};
