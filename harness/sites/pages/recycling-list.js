// Turns `region` into a scrolled list of `count` rows, "Row 0" and so on (with `label`, its text in place of "Row"), of
// which only those in and near view are mounted. Like the lists and grids of many widget libraries it keeps a ring of
// row elements, one for every row in the window: a row that leaves the window hands its element to the row that enters
// it at the other end, and each render moves the elements into the rows' order. So neither an element nor its place
// among its siblings names a row.
//
// A click on a row sets the region's `data-picked` to that row's text. `region.removeRow(text)` drops a row from the
// data, `region.insertRow(text, at)` puts a row before the row at `at`, and `region.renameRow(text, to)` gives a row
// another text. With `renderOnFrame` the list renders in the animation frame after a scroll, as most frameworks do.
// With `control`, each row holds its text and a button reading `control`, and only a press of that button picks the row.
// Setting `region.renderDelay` (ms) makes the list empty itself on a scroll and render that long after, as one that
// fetches its rows does. With `inPlace`, the ring's elements keep their order in the document whatever rows they show,
// as the rows of many grids do, and with `rowIndexes` each says which row it shows with aria-rowindex.
// With `dealsOnJump`, a scroll further than the ring reaches deals the rows anew, from the element that showed the first
// row before, so that which element shows a row depends on how the list got there; with `shiftsOnJump` as well, from
// the element after that one, so that a jump there and back leaves the rows at rest in other elements than before.
// With `reorderAfter` (ms), the elements keep their places in the document while the list scrolls, and are moved into
// the rows' order that long after the last scroll. With `controlEvery`, only every so many rows show their control,
// which reads its row's number too.
// With `ringRoot` ("open" or "closed"), the rows stand in a shadow root of that mode, of a `<ring-list>` element that
// the region holds, as those of a list component that the page's own scroller scrolls: the region stays the scroller.
// With `rowRoot` ("open" or "closed"), each row is a component whose shadow root of that mode its markup declares: the
// row's text through a slot, and a button "Open".
/** A row whose shadow root its markup declares: the row's text, through a slot, and a button that opens it. */
function declaredRow(mode) {
  const parsed = document.createElement("div");
  parsed.setHTMLUnsafe(`<div><template shadowrootmode="${mode}"><slot></slot> <button>Open</button></template></div>`);
  return parsed.firstChild;
}

window.mountRecyclingList = (
  region,
  {
    count,
    rowHeight = 30,
    height = 300,
    overscan = 4,
    renderOnFrame = false,
    control = null,
    inPlace = false,
    rowIndexes = false,
    dealsOnJump = false,
    shiftsOnJump = false,
    reorderAfter = 0,
    controlEvery = 1,
    label = "Row",
    ringRoot = null,
    rowRoot = null,
  },
) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto", position: "relative" });
  let holder = region;
  if (ringRoot) {
    const host = region.appendChild(document.createElement("ring-list"));
    host.style.display = "block";
    holder = host.attachShadow({ mode: ringRoot });
  }
  const content = holder.appendChild(document.createElement("div"));
  const labels = Array.from({ length: count }, (_, index) => `${label} ${index}`);
  const ring = Array.from({ length: Math.ceil(height / rowHeight) + 2 * overscan }, () => {
    const row = rowRoot ? declaredRow(rowRoot) : document.createElement("div");
    row.className = "row";
    if (control) {
      row.append(document.createElement("span"), document.createElement("button"));
      row.lastChild.textContent = control;
    }
    return row;
  });

  // The element of the ring that shows row `index` is the one at `dealt.at` plus the rows since `dealt.row`.
  const dealt = { at: 0, row: 0 };
  let shownFirst = 0;
  const elementOf = (index) => ring[(((dealt.at + index - dealt.row) % ring.length) + ring.length) % ring.length];
  let pendingOrder = null;
  const putInOrder = () => {
    const ordered = [...ring].sort((a, b) => a.index - b.index);
    if (ordered.some((row, at) => content.children[at] !== row)) content.append(...ordered);
  };

  const render = () => {
    content.style.cssText = `position: relative; height: ${labels.length * rowHeight}px`;
    const last = Math.max(0, labels.length - ring.length);
    const first = Math.min(Math.max(0, Math.floor(region.scrollTop / rowHeight) - overscan), last);
    if (dealsOnJump && Math.abs(first - shownFirst) >= ring.length) {
      dealt.at = (ring.indexOf(elementOf(shownFirst)) + Number(shiftsOnJump)) % ring.length;
      dealt.row = first;
    }
    shownFirst = first;
    const shown = [];
    for (let index = first; index < Math.min(first + ring.length, labels.length); index++) {
      const row = elementOf(index);
      (control ? row.firstChild : row).textContent = labels[index];
      row.style.cssText = `position: absolute; top: ${index * rowHeight}px; height: ${rowHeight}px`;
      if (control && controlEvery > 1) {
        row.lastChild.textContent = `${control} ${index}`;
        row.lastChild.style.visibility = index % controlEvery === 0 ? "" : "hidden";
      }
      if (rowIndexes) row.setAttribute("aria-rowindex", String(index + 1));
      row.index = index;
      shown.push(row);
    }
    if (reorderAfter > 0) {
      if (content.childElementCount !== ring.length) content.replaceChildren(...ring);
      clearTimeout(pendingOrder);
      pendingOrder = setTimeout(putInOrder, reorderAfter);
      return;
    }
    if (inPlace) {
      if (content.childElementCount !== shown.length)
        content.replaceChildren(...ring.filter((row) => shown.includes(row)));
      return;
    }
    // In their visual order, as assistive technology reads them.
    content.replaceChildren(...shown);
  };

  let isPending = false;
  region.renderDelay = 0;
  region.addEventListener("scroll", () => {
    if (region.renderDelay > 0) {
      content.replaceChildren();
      clearTimeout(region.pendingRender);
      region.pendingRender = setTimeout(render, region.renderDelay);
      return;
    }
    if (!renderOnFrame) return render();
    if (isPending) return;
    isPending = true;
    requestAnimationFrame(() => {
      isPending = false;
      render();
    });
  });
  content.addEventListener("click", (event) => {
    const row = event.target.closest(".row");
    if (row && control && event.target.closest("button")) region.dataset.picked = row.firstChild.textContent;
    else if (row && !control) region.dataset.picked = row.textContent;
  });
  region.removeRow = (text) => {
    labels.splice(labels.indexOf(text), 1);
    render();
  };
  region.insertRow = (text, at = 0) => {
    labels.splice(at, 0, text);
    render();
  };
  region.renameRow = (text, to) => {
    labels[labels.indexOf(text)] = to;
    render();
  };
  render();
};
