// Rows whose controls read alike, so that only the row tells them apart, for a page that its test shows in a frame.
//
// `mountFramedRows(region)` fills `region`, the body or a panel in it, with the rows "Row 1" to "Row 10", each a text and
// an "Edit" button whose press names the row in the document's title ("Edited 9"). The page's button "#add" puts a row
// "Row New" on top, which moves the others down.
window.mountFramedRows = (region) => {
  function addRow(name, onTop) {
    const line = document.createElement("div");
    line.className = "row";
    const label = document.createElement("span");
    label.textContent = `Row ${name}`;
    const edit = document.createElement("button");
    edit.type = "button";
    edit.textContent = "Edit";
    edit.onclick = () => (document.title = `Edited ${name}`);
    line.append(label, edit);
    const first = region.querySelector(".row");
    if (onTop && first) first.before(line);
    else region.append(line);
  }
  document.querySelector("#add").onclick = () => addRow("New", true);
  for (let row = 1; row <= 10; row++) addRow(row, false);
};
