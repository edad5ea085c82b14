// Turns `region`, a block of a page that the window scrolls, into `count` empty rows, each filled in with a button
// "Row 0" and so on the first time it comes into the window's view, as an intersection observer over the window tells
// it: a page that renders what is scrolled into view. With `blurredLayers`, that many layers of an animated blur cover
// the viewport behind the rows, which makes every frame slow to draw: the page's frames, and its observer's word of
// what a scroll brought into view, come late, while its main thread is idle.
window.mountFilledInViewRows = (region, { count, rowHeight = 30, blurredLayers = 0 }) => {
  const observer = new IntersectionObserver((entries) => {
    for (const { target, isIntersecting } of entries) {
      if (!isIntersecting || target.firstChild) continue;
      const button = target.appendChild(document.createElement("button"));
      button.textContent = `Row ${target.dataset.index}`;
      observer.unobserve(target);
    }
  });
  for (let index = 0; index < count; index++) {
    const row = region.appendChild(document.createElement("div"));
    row.dataset.index = String(index);
    row.style.height = `${rowHeight}px`;
    observer.observe(row);
  }
  if (blurredLayers === 0) return;
  const style = document.head.appendChild(document.createElement("style"));
  style.textContent = `
    @keyframes filled-in-view-blur { from { filter: blur(60px); } to { filter: blur(120px); } }
    .filled-in-view-layer {
      position: fixed; inset: 0; z-index: -1; pointer-events: none;
      background: repeating-linear-gradient(45deg, #eee 0 10px, #ccc 10px 20px);
      animation: filled-in-view-blur 1s infinite alternate;
    }`;
  for (let layer = 0; layer < blurredLayers; layer++) {
    document.body.appendChild(document.createElement("div")).className = "filled-in-view-layer";
  }
};
