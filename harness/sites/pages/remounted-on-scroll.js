// Elements that a page makes anew in their places as the window scrolls, as frameworks that key an element by what it
// shows remount it: a sticky header of a long page built anew at every scroll event of the window, reading the same;
// and two counters of the sections loaded, keyed by their number, one in the page's flow and one fixed to the window's
// foot. The first scroll loads more sections, and the counters are made anew with the new number. Each time, the node
// found before is gone and a new one stands in its place.
window.mountRemountedOnScroll = (page, { sections = 9 } = {}) => {
  page.style.cssText = "margin: 0; font: 16px sans-serif";
  let loaded = 0;

  const header = () => {
    const bar = document.createElement("header");
    bar.style.cssText = "position: sticky; top: 0; height: 48px; background: #eee; z-index: 1";
    for (const name of ["Home", "Search", "Account"]) {
      const link = bar.appendChild(document.createElement("a"));
      link.href = `#${name.toLowerCase()}`;
      link.style.cssText = "display: inline-block; margin: 12px 16px";
      link.textContent = name;
    }
    return bar;
  };
  const counter = (style) => {
    const count = document.createElement("span");
    count.style.cssText = style;
    count.textContent = `Loaded ${loaded} sections`;
    return count;
  };
  const inFlowStyle = "display: inline-block; padding: 4px";
  // Aligned by its right edge: a longer number moves its left one.
  const fixedStyle = "position: fixed; right: 16px; bottom: 16px; padding: 4px; background: #ffd";

  const intro = document.createElement("p");
  intro.style.cssText = "height: 400px; margin: 0";
  intro.textContent = "Welcome";
  const main = document.createElement("main");
  const load = () => {
    for (const index of Array.from({ length: sections }, (_, at) => loaded + at)) {
      const section = main.appendChild(document.createElement("section"));
      section.style.cssText = "height: 300px";
      section.append(`Section ${index} `);
      section.appendChild(document.createElement("button")).textContent = `Read ${index}`;
    }
    loaded += sections;
  };
  load();
  let [bar, inFlow, fixed] = [header(), counter(inFlowStyle), counter(fixedStyle)];
  page.append(bar, intro, inFlow, main, fixed);

  window.addEventListener(
    "scroll",
    () => {
      const made = header();
      bar.replaceWith(made);
      bar = made;
      if (loaded > sections) return;
      load();
      const counters = [counter(inFlowStyle), counter(fixedStyle)];
      inFlow.replaceWith(counters[0]);
      fixed.replaceWith(counters[1]);
      [inFlow, fixed] = counters;
    },
    { passive: true },
  );
};
