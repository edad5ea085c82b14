// A list in sections under headings, as grouped lists are: `mountSectionedRows(region, sections)` fills `region` with a
// section for each heading of `sections` ({heading: [row texts]}), each row a text and a "Delete" button that removes
// the row. A press is noted in `region.pressed` by the row's text. Texts may repeat, as two rows "Milk" do.
window.mountSectionedRows = (region, sections) => {
  region.pressed = [];
  for (const [heading, texts] of Object.entries(sections)) {
    const section = region.appendChild(document.createElement("section"));
    section.appendChild(document.createElement("h2")).textContent = heading;
    const list = section.appendChild(document.createElement("ul"));
    for (const text of texts) {
      const row = list.appendChild(document.createElement("li"));
      row.appendChild(document.createElement("span")).textContent = text;
      row.append(" ");
      const button = row.appendChild(document.createElement("button"));
      button.textContent = "Delete";
      button.addEventListener("click", () => {
        region.pressed.push(text);
        row.remove();
      });
    }
  }
};
