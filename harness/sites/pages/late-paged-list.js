// Turns `region` into a scrolled list of `count` rows, "Row 0" and so on, rendered a page of rows at a time, as the
// lists of some widget libraries are. Each row holds an empty check icon, its text and a button "Open". Pages not
// rendered stand as one empty box each side of those rendered, as tall as the pages it stands for, kept from render to
// render as the same element while the pages before it come and go.
//
// At first only the first page is rendered. A scroll renders the pages in view `renderDelay` ms after the last scroll
// event, and at least every `maxWait` ms during a run of them, keeping those rendered within `ahead` pages of the view;
// and once the scrolling has been still for `idleDelay` ms, the list renders a page more on each side of the view every
// `growDelay` ms, up to `ahead` pages. So, right after a scroll, the view can show the empty box where the rows are
// rendered a while later, and the list goes on rendering pages around the view once it is still.
window.mountLatePagedList = (
  region,
  {
    count = 2000,
    rowHeight = 30,
    rowsPerPage = 10,
    height = 300,
    renderDelay = 150,
    maxWait = 500,
    idleDelay = 500,
    growDelay = 200,
    ahead = 3,
  } = {},
) => {
  Object.assign(region.style, { height: `${height}px`, width: "320px", overflowY: "auto", position: "relative" });
  const surface = region.appendChild(document.createElement("div"));
  surface.className = "surface";
  const pageHeight = rowHeight * rowsPerPage;
  const pageCount = Math.ceil(count / rowsPerPage);
  const before = document.createElement("div");
  const after = document.createElement("div");
  const pages = new Map();

  const makePage = (index) => {
    const page = document.createElement("div");
    page.className = "page";
    for (let row = index * rowsPerPage; row < Math.min(count, (index + 1) * rowsPerPage); row++) {
      const item = page.appendChild(document.createElement("div"));
      item.className = "row";
      item.style.cssText = `height: ${rowHeight}px; display: flex; align-items: center; gap: 8px`;
      const check = item.appendChild(document.createElement("i"));
      check.setAttribute("role", "checkbox");
      check.style.cssText = "display: inline-block; width: 16px; height: 16px; border: 1px solid #888";
      item.append(`Row ${row}`);
      item.appendChild(document.createElement("button")).textContent = "Open";
    }
    return page;
  };

  /** Renders the pages from `first` to `last`, keeping the elements of those rendered already. */
  const render = (first, last) => {
    for (const [index, page] of pages) {
      if (index < first || index > last) {
        page.remove();
        pages.delete(index);
      }
    }
    before.style.height = `${first * pageHeight}px`;
    if (first > 0) surface.prepend(before);
    else before.remove();
    let previous = first > 0 ? before : null;
    for (let index = first; index <= last; index++) {
      const page = pages.get(index) ?? makePage(index);
      pages.set(index, page);
      if (previous) previous.after(page);
      else surface.prepend(page);
      previous = page;
    }
    after.style.height = `${Math.max(0, pageCount - last - 1) * pageHeight}px`;
    if (last < pageCount - 1) previous.after(after);
    else after.remove();
  };

  const inView = (extra) => {
    const first = Math.floor(region.scrollTop / pageHeight) - extra;
    const last = Math.floor((region.scrollTop + region.clientHeight - 1) / pageHeight) + extra;
    return [Math.max(0, first), Math.min(pageCount - 1, last)];
  };
  /** The pages within `extra` pages of the view, with those rendered already that are within `ahead` of it. */
  const renderAround = (extra) => {
    const [first, last] = inView(extra);
    const [nearFirst, nearLast] = inView(ahead);
    const kept = [...pages.keys()].filter((index) => index >= nearFirst && index <= nearLast);
    render(Math.min(first, ...kept), Math.max(last, ...kept));
  };

  let renderTimer = null;
  let growTimer = null;
  let runStartedAt = null;
  const grow = (extra) => {
    renderAround(extra);
    if (extra < ahead) growTimer = setTimeout(() => grow(extra + 1), growDelay);
  };
  region.addEventListener("scroll", () => {
    runStartedAt ??= performance.now();
    clearTimeout(renderTimer);
    clearTimeout(growTimer);
    const wait = Math.max(0, Math.min(renderDelay, maxWait - (performance.now() - runStartedAt)));
    renderTimer = setTimeout(() => {
      runStartedAt = null;
      renderAround(0);
      growTimer = setTimeout(() => grow(1), Math.max(0, idleDelay - wait));
    }, wait);
  });
  render(0, 0);
};
