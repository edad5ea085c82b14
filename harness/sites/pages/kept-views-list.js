// Turns `region` into a scrolled list of `count` rows, "Row 0" and so on, each with a button "Open", of which only those
// in view are shown. Like the views of some list components, its nodes form a pool that only grows: a row that comes
// into view takes a node that an earlier render hid, else a new one, and the node of a row that left the view is hidden
// where it stands, far above the list, but kept among the others. `sortAfter` ms after the last scroll the list sorts
// the nodes that it shows by their rows, and puts those that it hides among them: after the first shown row at its first
// sort, after the second at the next, and so on. Where a shown row's node stands among its siblings then depends on how
// often the list was left still, and a path that found a row before a sort finds another after it.
//
// A press of "Open" sets the region's `data-picked` to the row's text.
window.mountKeptViewsList = (region, { count, rowHeight = 30, height = 300, sortAfter = 400 }) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto", position: "relative" });
  const content = region.appendChild(document.createElement("div"));
  content.style.cssText = `position: relative; height: ${count * rowHeight}px`;
  const views = [];
  const hidden = [];
  let sorts = 0;

  const show = (view, index) => {
    Object.assign(view, { index, shown: true });
    view.firstChild.textContent = `Row ${index}`;
    view.style.cssText = `position: absolute; top: 0; height: ${rowHeight}px; transform: translateY(${index * rowHeight}px)`;
  };
  const hide = (view) => {
    view.shown = false;
    view.style.cssText = "position: absolute; top: 0; visibility: hidden; transform: translateY(-99999px)";
    hidden.push(view);
  };
  const newView = () => {
    const view = content.appendChild(document.createElement("div"));
    view.className = "row";
    view.append(document.createElement("span"), document.createElement("button"));
    view.lastChild.textContent = "Open";
    views.push(view);
    return view;
  };
  const render = () => {
    const first = Math.floor(region.scrollTop / rowHeight);
    const last = Math.min(count, Math.ceil((region.scrollTop + height) / rowHeight));
    const isInView = (index) => index >= first && index < last;
    const shownRows = new Set(views.filter((view) => view.shown).map((view) => view.index));
    const leaving = views.filter((view) => view.shown && !isInView(view.index));
    for (let index = first; index < last; index++) {
      if (!shownRows.has(index)) show(hidden.shift() ?? newView(), index);
    }
    leaving.forEach(hide);
  };
  const sort = () => {
    const shown = views.filter((view) => view.shown).sort((a, b) => a.index - b.index);
    const at = ++sorts % (shown.length + 1);
    content.append(...shown.slice(0, at), ...hidden, ...shown.slice(at));
  };
  let pendingSort = null;
  region.addEventListener("scroll", () => {
    render();
    clearTimeout(pendingSort);
    pendingSort = setTimeout(sort, sortAfter);
  });
  content.addEventListener("click", (event) => {
    const row = event.target.closest(".row");
    if (row && event.target.closest("button")) region.dataset.picked = row.firstChild.textContent;
  });
  render();
};
