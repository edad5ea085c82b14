// Turns `region` into a scrolled list of `count` lines, "Line 0" and so on, of which it draws a range around those in
// view, as code editors do: while the lines in view lie within the range drawn it keeps it, and else draws anew from
// `margin` lines before them to `margin` lines after. The drawn lines stand in order between two spacers, and the nth
// element shows the nth line of the range: which element shows a line depends on where the list was before.
// With `keepsNodes`, as an editor's gutter does, the elements that a smaller range leaves over stay, empty and hidden,
// and are given lines again once the range grows: the same node then shows another line at the same offset, by the
// way the list got there.
window.mountDrawnRangeList = (
  region,
  { count = 400, lineHeight = 30, height = 300, margin = 10, keepsNodes = false } = {},
) => {
  Object.assign(region.style, { height: `${height}px`, overflowY: "auto" });
  // An editor's scroller keeps its offset as it draws, where the browser would hold on to a line in view.
  if (keepsNodes) region.style.overflowAnchor = "none";
  const before = region.appendChild(document.createElement("div"));
  const lines = region.appendChild(document.createElement("div"));
  const after = region.appendChild(document.createElement("div"));
  let range = { from: 0, to: 0 };

  const draw = () => {
    const first = Math.floor(region.scrollTop / lineHeight);
    const last = Math.min(count, Math.ceil((region.scrollTop + height) / lineHeight));
    if (range.to > range.from && first >= range.from && last <= range.to) return;
    range = { from: Math.max(0, first - margin), to: Math.min(count, last + margin) };
    before.style.height = `${range.from * lineHeight}px`;
    after.style.height = `${(count - range.to) * lineHeight}px`;
    const size = range.to - range.from;
    while (!keepsNodes && lines.children.length > size) lines.lastChild.remove();
    while (lines.children.length < size) lines.appendChild(document.createElement("div"));
    [...lines.children].forEach((line, index) => {
      line.style.cssText = index < size ? `height: ${lineHeight}px` : "display: none";
      line.textContent = index < size ? `Line ${range.from + index}` : "";
    });
  };
  region.addEventListener("scroll", () => requestAnimationFrame(draw));
  draw();
};
