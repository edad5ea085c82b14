// Lists whose rows each end in a control that reads the same in every row, as lists, feeds and tables do.
//
// `mountAlikeRows(region, options)` fills `region` with the rows "Item 1" to "Item <count>" (or the `prefix` given), each
// a text and a button reading `control`. A press of a row's button is noted in `region.pressed`, by the row's text; with
// `removes` the row also leaves the list. With `field` ("input" or "select") each row holds a field labelled `control`
// instead, whose value is noted in `region.entered` under the row's text; a select offers "S", "M" and "L". With
// `inShadow` each row is a component that holds its text and control in its own shadow root; with `inShadow` "slotted"
// the component's shadow root holds a slot and the control alone (after `beside`, a text that every row shows, when
// given), and its text is a light child slotted into it. With `unnamed` no row shows its text, so that only its place
// tells it apart. With `keyedByIndex` each row keeps its elements for its place
// and takes the text of the item now at that place, as a list keyed by index does. With `renderAll` every
// update renders each row as a new element that reads as the old one did, as a framework without keys does; otherwise
// only what changed is touched. `newestFirst` puts rows added later on top, as a feed does: `region.prepend()` adds one,
// `region.removeRow(text)` drops one, `region.reloadWithNewRow(ms)` shows none for a while and then one more (without
// `ms`, until `region.endReload()`), and `every` (ms) adds one on a timer, and `prependOnPress` adds one just after the
// first press of a pointer in the list, before its release. `region.rows()` answers the rows' texts in their order.
// With `remountsField` each key typed into a row's field renders that field anew, as a framework that mounts its input
// again on an update does: an equal new element takes its place, with its value, caret and focus. `prependOnInput`
// puts a new row on top at the first key typed into a field: "aside" leaves the focus in the field typed into,
// "focused" gives it to the new row's field, as a list that focuses its newest row does.
//
// `markup` shapes each row as lists, feeds and grids do: "plain" (a text and the button), "actions" (the text, then a
// group of an "Edit" and a "Delete" button), "bar" (a post's text over a bar "<control> · Comment · Share"), "comments" (a
// bar post over its comments "Nice" and "Agreed", the same in every post, each with a button reading `control` of its
// own, whose press is noted as "<row>: <comment>"), "image" (a picture whose alt text alone names the row, and the
// button) or "icon" (the text, and a button that shows an icon and is named `control` by its label alone). Only a
// button named `control` notes a press.
window.mountAlikeRows = (
  region,
  {
    count = 10,
    prefix = "Item",
    control = "Delete",
    removes = false,
    field = null,
    inShadow = false,
    renderAll = false,
    newestFirst = false,
    every = 0,
    markup = "plain",
    prependOnPress = false,
    remountsField = false,
    prependOnInput = null,
    keyedByIndex = false,
    beside = "",
    unnamed = false,
  },
) => {
  let added = 0;
  const rows = [];
  const add = () => {
    added += 1;
    const row = `${prefix} ${added}`;
    if (newestFirst) rows.unshift(row);
    else rows.push(row);
    return row;
  };
  for (let i = 0; i < count; i++) add();
  region.pressed = [];
  region.entered = {};

  const fieldElement = (text) => {
    const element = document.createElement(field);
    element.setAttribute("aria-label", control);
    if (field === "select") element.append(...["", "S", "M", "L"].map((size) => new Option(size, size)));
    const note = () => (region.entered[shownBy.get(text) ?? text] = element.value);
    element.addEventListener("input", note);
    element.addEventListener("change", note);
    if (remountsField || prependOnInput) element.addEventListener("input", () => typedInto(element, text));
    return element;
  };
  let typedBefore = false;
  const typedInto = (element, text) => {
    const first = !typedBefore;
    typedBefore = true;
    // Rendering the list moves its rows, which takes the focus from the field: it is given back below.
    const newRow = first && prependOnInput ? region.prepend() : null;
    let focused = element;
    if (remountsField) {
      focused = fieldElement(text);
      focused.value = element.value;
      const { selectionStart, selectionEnd } = element;
      element.replaceWith(focused);
      focused.setSelectionRange(selectionStart, selectionEnd);
    }
    if (newRow && prependOnInput === "focused") focused = byText.get(newRow).querySelector(field);
    focused.focus();
  };
  /** The row that a row element shows now: its own, or where it is keyed by index, that of the item at its place. */
  const shownBy = new Map();
  const button = (parent, text, row) => {
    const element = parent.appendChild(document.createElement("button"));
    if (markup === "icon") {
      element.setAttribute("aria-label", text);
      element.innerHTML = '<svg width="12" height="12"><circle cx="6" cy="6" r="5"></circle></svg>';
    } else {
      element.textContent = text;
    }
    if (text === control) element.addEventListener("click", () => press(shownBy.get(row) ?? row));
    return element;
  };
  const group = (parent, className, texts, row, separator = "") => {
    const holder = parent.appendChild(document.createElement("div"));
    holder.className = className;
    texts.forEach((text, index) => {
      if (index > 0 && separator) holder.append(separator);
      button(holder, text, row);
    });
  };
  const comments = (text) => {
    const list = document.createElement("ul");
    for (const comment of ["Nice", "Agreed"]) {
      const entry = list.appendChild(document.createElement("li"));
      entry.appendChild(document.createElement("span")).textContent = comment;
      entry.append(" ");
      button(entry, control, `${text}: ${comment}`);
    }
    return list;
  };
  const slottedRow = (text) => {
    const row = document.createElement("alike-row");
    const root = row.attachShadow({ mode: "open" });
    root.append(document.createElement("slot"), ` ${beside} `);
    button(root, control, text);
    if (!unnamed) row.appendChild(document.createElement("span")).textContent = text;
    return row;
  };
  const rowElement = (text) => {
    if (inShadow === "slotted") return slottedRow(text);
    const row = document.createElement(inShadow ? "alike-row" : newestFirst ? "article" : "li");
    const item = inShadow ? row.attachShadow({ mode: "open" }).appendChild(document.createElement("article")) : row;
    if (markup === "image") {
      const picture = item.appendChild(document.createElement("img"));
      Object.assign(picture, { alt: text, width: 16, height: 16 });
      picture.src = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
    } else {
      const label = item.appendChild(document.createElement(markup === "bar" ? "p" : "span"));
      if (!unnamed) label.textContent = text;
    }
    if (field) item.appendChild(fieldElement(text));
    else if (markup === "actions") group(item, "actions", ["Edit", "Delete"], text);
    else if (markup === "bar" || markup === "comments") group(item, "bar", [control, "Comment", "Share"], text, " · ");
    else button(item, control, text);
    if (markup === "comments") item.appendChild(comments(text));
    return row;
  };
  const list = region.appendChild(document.createElement(newestFirst ? "div" : "ul"));
  const byText = new Map();
  const byIndex = [];
  const renderByIndex = () => {
    rows.forEach((text, index) => {
      const origin = byIndex[index]?.origin ?? `${prefix} ${index + 1}`;
      byIndex[index] ??= { origin, element: rowElement(origin) };
      shownBy.set(origin, text);
      const label = byIndex[index].element.querySelector("span, p");
      if (label && !unnamed) label.textContent = text;
    });
    for (const { element } of byIndex.splice(rows.length)) element.remove();
    list.replaceChildren(...byIndex.map(({ element }) => element));
  };
  const render = () => {
    if (keyedByIndex) return renderByIndex();
    if (renderAll) byText.clear();
    for (const text of rows) if (!byText.has(text)) byText.set(text, rowElement(text));
    for (const [text, element] of byText) if (!rows.includes(text)) byText.delete(text) && element.remove();
    list.replaceChildren(...rows.map((text) => byText.get(text)));
  };
  const press = (text) => {
    region.pressed.push(text);
    if (removes && rows.includes(text)) rows.splice(rows.indexOf(text), 1);
    render();
  };
  region.rows = () => [...rows];
  region.removeRow = (text) => {
    rows.splice(rows.indexOf(text), 1);
    render();
  };
  region.prepend = () => {
    const row = add();
    render();
    return row;
  };
  // Shows no rows for `ms`, as a list does while it loads, and then the rows with one more on top; without `ms`, until
  // `region.endReload()`.
  region.reloadWithNewRow = (ms) => {
    list.replaceChildren();
    if (ms !== undefined) setTimeout(region.prepend, ms);
  };
  region.endReload = region.prepend;
  if (every > 0) setInterval(region.prepend, every);
  if (prependOnPress) list.addEventListener("pointerdown", () => queueMicrotask(region.prepend), { once: true });
  render();
};
