// Turns `region` into a scroll panel of `count` orders, "Order 0" and so on, each row with an "Open" button, that
// renders its rows a page of `pageSize` at a time: the first page, and the pages that the view shows. An empty page
// as tall as the rows that it stands for takes the place of each run of pages not rendered. A scroll is rendered a
// while after it, as lists do that wait for the scrolling to pause: `delay` ms after the last scroll event, and no later
// than `maxWait` ms after the last render, so that a scroll after a pause renders soon and a run of scrolls every
// `maxWait` ms. Each render makes new elements for the pages.
window.mountPagedRows = (region, options = {}) => {
  const { count = 400, pageSize = 10, rowHeight = 40, height = 300, delay = 100, maxWait = 500 } = options;
  Object.assign(region.style, { height: `${height}px`, width: "400px", overflowY: "auto" });
  const pageHeight = pageSize * rowHeight;
  const pageCount = Math.ceil(count / pageSize);
  const surface = region.appendChild(document.createElement("div"));

  const pageOf = (index) => {
    const page = document.createElement("div");
    page.className = "page";
    for (let row = index * pageSize; row < Math.min(count, (index + 1) * pageSize); row++) {
      const cell = page.appendChild(document.createElement("div"));
      cell.className = "row";
      cell.style.cssText = `height: ${rowHeight}px; box-sizing: border-box; border-bottom: 1px solid #ddd`;
      cell.innerHTML = `<span>Order ${row}</span> <button type="button">Open</button>`;
    }
    return page;
  };
  const spacerOf = (pages) => {
    const spacer = document.createElement("div");
    spacer.className = "page";
    spacer.style.height = `${pages * pageHeight}px`;
    return spacer;
  };
  const render = () => {
    const first = Math.floor(region.scrollTop / pageHeight);
    const last = Math.min(pageCount - 1, Math.floor((region.scrollTop + height - 1) / pageHeight));
    const shown = [...new Set([0, ...Array.from({ length: last - first + 1 }, (_, at) => first + at)])];
    const parts = [];
    let next = 0;
    for (const index of shown) {
      if (index > next) parts.push(spacerOf(index - next));
      parts.push(pageOf(index));
      next = index + 1;
    }
    if (next < pageCount) parts.push(spacerOf(pageCount - next));
    surface.replaceChildren(...parts);
  };

  let timer = null;
  let renderedAt = performance.now();
  region.addEventListener("scroll", () => {
    clearTimeout(timer);
    const wait = Math.max(0, Math.min(delay, renderedAt + maxWait - performance.now()));
    timer = setTimeout(() => {
      renderedAt = performance.now();
      render();
    }, wait);
  });
  render();
};
