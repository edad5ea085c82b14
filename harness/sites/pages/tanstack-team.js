// A team list virtualised by the headless virtualizer, rendered by hand as a small app would: each row in view is an
// element placed absolutely at the offset that the virtualizer measured for it, kept by the row's index (the
// virtualizer's default key) while the row stays in range and made anew when it comes back. A change of the data
// renders each row element anew from the member now at its index, as a framework keyed by index does. Rows are
// measured as they render, so the offsets below a row change once it is seen, and the virtualizer corrects the scroll
// when a row above the view turns out taller than estimated.
//
// `list` is the scroller itself, or with `overWindow` a block of the page that the window scrolls. State is kept in
// `window.team` (team-rows.js), and each row is rendered from it.
window.mountTanstackTeam = (list, { count = 2000, overWindow = false } = {}) => {
  const { Virtualizer, elementScroll, measureElement, observeElementOffset, observeElementRect } =
    window.TanstackVirtual;
  const { observeWindowOffset, observeWindowRect, windowScroll } = window.TanstackVirtual;
  const { team } = window;
  team.join(count);
  const sizer = list.appendChild(document.createElement("div"));
  sizer.className = "sizer";
  const rows = new Map();

  const options = {
    count,
    estimateSize: () => 64,
    overscan: 3,
    measureElement,
    onChange: () => render(),
    ...(overWindow
      ? {
          getScrollElement: () => window,
          observeElementRect: observeWindowRect,
          observeElementOffset: observeWindowOffset,
          scrollToFn: windowScroll,
          scrollMargin: list.offsetTop,
        }
      : {
          getScrollElement: () => list,
          observeElementRect,
          observeElementOffset,
          scrollToFn: elementScroll,
        }),
  };
  const virtualizer = new Virtualizer(options);

  /** Gives `row` the controls and text of the member at `index`. */
  function fill(row, index) {
    const number = team.members[index];
    row.dataset.index = index;
    row.replaceChildren();
    const select = row.appendChild(document.createElement("input"));
    select.type = "checkbox";
    select.setAttribute("aria-label", "Select");
    select.checked = team.selected.has(number);
    select.addEventListener("change", () => team.toggle(number, select.checked));
    const name = row.appendChild(document.createElement("span"));
    name.className = "name";
    name.textContent = team.nameOf(number);
    name.addEventListener("click", () => editName(name, number));
    const note = row.appendChild(document.createElement("input"));
    note.placeholder = "Note";
    note.value = team.notes[number] ?? "";
    note.addEventListener("input", () => (team.notes[number] = note.value));
    const edit = row.appendChild(document.createElement("button"));
    edit.textContent = "Edit";
    edit.addEventListener("click", () => team.pressed.push(`Edit ${team.nameOf(number)}`));
    const profile = row.appendChild(document.createElement("a"));
    profile.href = `#member-${number}`;
    profile.textContent = "Profile";
    profile.addEventListener("click", (event) => {
      event.preventDefault();
      team.pressed.push(`Profile ${team.nameOf(number)}`);
    });
    for (const line of team.bioOf(number)) row.appendChild(document.createElement("p")).textContent = line;
  }

  /** A click on a name puts an editor in its place; Enter or leaving it keeps what was typed. */
  function editName(name, number) {
    const editor = document.createElement("input");
    editor.className = "name-editor";
    editor.value = name.textContent;
    editor.setAttribute("aria-label", "Name");
    const close = () => {
      if (!editor.isConnected) return;
      team.names[number] = editor.value;
      name.textContent = editor.value;
      editor.replaceWith(name);
    };
    editor.addEventListener("keydown", (event) => event.key === "Enter" && close());
    editor.addEventListener("blur", close);
    name.replaceWith(editor);
    editor.focus();
  }

  // Measuring a row may change the range at once: the render that it asks for then follows this one.
  let rendering = false;
  let again = false;
  function render() {
    if (rendering) {
      again = true;
      return;
    }
    rendering = true;
    do {
      again = false;
      renderRange();
    } while (again);
    rendering = false;
  }

  function renderRange() {
    sizer.style.height = `${virtualizer.getTotalSize()}px`;
    const items = virtualizer.getVirtualItems();
    const inRange = new Set(items.map(({ key }) => key));
    for (const [key, row] of rows) {
      if (inRange.has(key)) continue;
      row.remove();
      rows.delete(key);
    }
    let before = null;
    for (const item of [...items].reverse()) {
      let row = rows.get(item.key);
      if (!row) {
        row = document.createElement("div");
        row.className = "member";
        fill(row, item.index);
        rows.set(item.key, row);
      }
      if (row.nextSibling !== before || !row.isConnected) sizer.insertBefore(row, before);
      row.style.transform = `translateY(${item.start - virtualizer.options.scrollMargin}px)`;
      before = row;
    }
    for (const row of rows.values()) {
      if (row.measured) continue;
      row.measured = true;
      virtualizer.measureElement(row);
    }
  }

  team.onChange = () => {
    virtualizer.setOptions({ ...options, count: team.members.length });
    for (const [index, row] of rows) {
      if (index < team.members.length) fill(row, index);
    }
    virtualizer.measure();
    render();
  };

  virtualizer._didMount();
  virtualizer._willUpdate();
  render();
  return virtualizer;
};
