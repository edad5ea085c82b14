// Turns `list` into a list of people whose rows are selected by a click on the row, as grid lists do, each row holding
// a note field across its middle. A click in the field only focuses it. The names selected are noted in
// `list.selected`, the notes in `list.notes`.
window.mountFieldRows = (list) => {
  list.selected = [];
  list.notes = {};
  list.setAttribute("role", "grid");
  for (const name of ["Ada", "Grace", "Alan", "Edsger"]) {
    const row = list.appendChild(document.createElement("div"));
    row.setAttribute("role", "row");
    row.tabIndex = -1;
    Object.assign(row.style, { display: "flex", alignItems: "center", gap: "8px", width: "320px", height: "40px" });
    const label = row.appendChild(document.createElement("span"));
    Object.assign(label, { textContent: name });
    label.style.width = "60px";
    const note = row.appendChild(document.createElement("input"));
    note.setAttribute("aria-label", `Note for ${name}`);
    note.style.width = "220px";
    note.addEventListener("input", () => (list.notes[name] = note.value));
    row.addEventListener("click", (event) => {
      if (event.target !== note) list.selected.push(name);
    });
  }
};
