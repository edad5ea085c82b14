// Lists whose alike controls are told apart by something else than a text beside each control, as real pages build
// them. A press of a control is noted in `region.pressed`, by what names its row.
//
// `mountTree(region, tree)`: a tree of nested lists, each node "<name> <Edit>" followed, in the same <li>, by the
// sub-list of its children; `tree` maps a name to its children's tree (or to null for a leaf).
// `mountChips(region, names)`: filter chips, each a remove button named "Remove filter" by its label, that carries the
// chip's name as its own text, side by side in one container.
// `mountEditableGrid(region, people)`: a table whose rows hold a name and an e-mail field and a "Save" button; the rows
// read nothing but their fields' values. A press of Save notes the name field's value.

window.mountTree = (region, tree) => {
  region.pressed = [];
  const list = (nodes) => {
    const element = document.createElement("ul");
    for (const [name, children] of Object.entries(nodes)) {
      const item = element.appendChild(document.createElement("li"));
      item.appendChild(document.createElement("span")).textContent = name;
      item.append(" ");
      const edit = item.appendChild(document.createElement("button"));
      edit.textContent = "Edit";
      edit.addEventListener("click", () => region.pressed.push(name));
      if (children) item.appendChild(list(children));
    }
    return element;
  };
  region.appendChild(list(tree));
};

window.mountChips = (region, names) => {
  region.pressed = [];
  const chips = region.appendChild(document.createElement("div"));
  chips.setAttribute("role", "group");
  for (const name of names) {
    const chip = chips.appendChild(document.createElement("button"));
    chip.setAttribute("aria-label", "Remove filter");
    chip.textContent = name;
    chip.addEventListener("click", () => region.pressed.push(name));
    chips.append(" ");
  }
};

window.mountEditableGrid = (region, people) => {
  region.pressed = [];
  const table = region.appendChild(document.createElement("table"));
  for (const [name, email] of people) {
    const row = table.appendChild(document.createElement("tr"));
    const field = (value) => {
      const input = row.appendChild(document.createElement("td")).appendChild(document.createElement("input"));
      input.value = value;
      return input;
    };
    const nameField = field(name);
    field(email);
    const save = row.appendChild(document.createElement("td")).appendChild(document.createElement("button"));
    save.textContent = "Save";
    save.addEventListener("click", () => region.pressed.push(nameField.value));
  }
};
