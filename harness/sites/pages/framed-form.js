// Fills the document with a form taller than the frames that show it: twelve buttons, each of which names itself in
// the title when pressed, and a field at the foot. Options, as data attributes of this script: `data-dir="rtl"` lays
// the document out right to left; `data-wide` puts the form 420 px in from the left of a wider document; `data-virtual`
// mounts only the buttons that the window shows, as a list that the window scrolls, its field below the list;
// `data-progress` writes below the field how far the document is scrolled, as a reading-progress line does.
(() => {
  const { dir, wide, virtual, progress } = document.currentScript.dataset;
  const BUTTON_HEIGHT = 40;
  const COUNT = 12;
  if (dir) document.documentElement.dir = dir;
  document.title = "Framed form";
  const style = document.head.appendChild(document.createElement("style"));
  style.textContent = `
    body { margin: 8px; ${wide === undefined ? "" : "width: 900px"} }
    #form { ${wide === undefined ? "" : "margin-left: 420px"} }
    button { display: block; width: 160px; height: 32px; margin: 0 0 8px; padding: 0 }
    input { width: 150px }`;
  const form = document.body.appendChild(document.createElement("div"));
  form.id = "form";
  const button = (item) => {
    const element = document.createElement("button");
    element.type = "button";
    element.textContent = `Framed ${item}`;
    element.onclick = () => (document.title = `Pressed ${item}`);
    return element;
  };
  if (virtual === undefined) {
    for (let item = 1; item <= COUNT; item++) form.append(button(item));
  } else {
    const list = form.appendChild(document.createElement("div"));
    list.style.cssText = `position: relative; height: ${COUNT * BUTTON_HEIGHT}px`;
    // Rows that stay in view keep their nodes, as a keyed list's do.
    const mounted = new Map();
    const render = () => {
      const top = list.getBoundingClientRect().top;
      const first = Math.max(0, Math.floor(-top / BUTTON_HEIGHT));
      const last = Math.min(COUNT, Math.ceil((innerHeight - top) / BUTTON_HEIGHT));
      for (const [index, row] of mounted) {
        if (index >= first && index < last) continue;
        row.remove();
        mounted.delete(index);
      }
      for (let index = first; index < last; index++) {
        if (mounted.has(index)) continue;
        const row = button(index + 1);
        row.style.cssText = `position: absolute; top: ${index * BUTTON_HEIGHT}px`;
        mounted.set(index, row);
        list.append(row);
      }
    };
    addEventListener("scroll", render);
    addEventListener("resize", render);
    render();
  }
  const field = form.appendChild(document.createElement("input"));
  field.setAttribute("aria-label", "Framed note");
  if (progress !== undefined) {
    const line = form.appendChild(document.createElement("div"));
    const tell = () => (line.textContent = `Read to ${Math.round(scrollY)} px`);
    addEventListener("scroll", tell);
    tell();
  }
})();
