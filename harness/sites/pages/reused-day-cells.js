// A month's calendar that keeps its 42 day cells from month to month and gives each the day that it shows now, as a
// date picker does: a cell reads its day of the month ("15") and its title names the date. "Next month" turns it, and
// each click on a day is noted in `window.calendar.picked` by the cell's title.
window.mountReusedDayCells = (root, { year, month }) => {
  const calendar = (window.calendar = { picked: [], first: new Date(Date.UTC(year, month - 1, 1)) });
  const caption = document.createElement("p");
  const next = document.createElement("button");
  next.textContent = "Next month";
  const table = document.createElement("table");
  const cells = [];
  for (let week = 0; week < 6; week++) {
    const row = table.insertRow();
    for (let day = 0; day < 7; day++) {
      const cell = row.insertCell();
      cell.style.cursor = "pointer";
      cell.addEventListener("click", () => calendar.picked.push(cell.title));
      cells.push(cell);
    }
  }
  const DAY_MS = 86_400_000;
  const render = () => {
    const { first } = calendar;
    caption.textContent = first.toISOString().slice(0, 7);
    cells.forEach((cell, index) => {
      const date = new Date(first.getTime() + (index - first.getUTCDay()) * DAY_MS);
      cell.textContent = String(date.getUTCDate());
      cell.title = date.toISOString().slice(0, 10);
    });
  };
  next.addEventListener("click", () => {
    calendar.first = new Date(Date.UTC(calendar.first.getUTCFullYear(), calendar.first.getUTCMonth() + 1, 1));
    render();
  });
  root.append(caption, next, table);
  render();
};
