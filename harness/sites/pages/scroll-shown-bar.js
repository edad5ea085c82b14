// Turns `box` into a scroll area of `rows` rows, "Row 0" and so on, whose own overlay scroll bar shows only while it is
// scrolled, as scroll-area components draw theirs: the area holds a viewport that scrolls the rows and, beside it, a
// bar with a thumb laid over its right edge. The bar is in the page from the start, hidden; every scroll of the
// viewport shows it and moves its thumb, and `hideAfter` ms after the last one it is hidden again.
window.mountScrollShownBar = (box, { rows = 100, hideAfter = 1000 } = {}) => {
  box.style.cssText = "position: relative; width: 300px; height: 240px; font: 14px sans-serif";
  const viewport = box.appendChild(document.createElement("div"));
  viewport.className = "viewport";
  viewport.style.cssText = "height: 100%; overflow: auto; scrollbar-width: none";
  for (let index = 0; index < rows; index++) {
    const row = viewport.appendChild(document.createElement("div"));
    row.style.cssText = "height: 30px; line-height: 30px";
    row.append(Object.assign(document.createElement("span"), { textContent: `Row ${index}` }));
  }
  const bar = box.appendChild(document.createElement("div"));
  bar.className = "bar";
  bar.style.cssText = "position: absolute; top: 0; right: 0; bottom: 0; width: 10px; background: #eee; display: none";
  const thumb = bar.appendChild(document.createElement("div"));
  thumb.className = "thumb";
  thumb.style.cssText = "position: absolute; left: 1px; right: 1px; height: 24px; border-radius: 4px; background: #888";
  let hide = null;
  viewport.addEventListener("scroll", () => {
    const range = viewport.scrollHeight - viewport.clientHeight;
    thumb.style.top = `${Math.round((viewport.scrollTop / Math.max(1, range)) * (viewport.clientHeight - 24))}px`;
    bar.style.display = "block";
    clearTimeout(hide);
    hide = setTimeout(() => (bar.style.display = "none"), hideAfter);
  });
};
