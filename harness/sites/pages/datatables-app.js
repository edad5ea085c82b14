// A table of 5,000 rows whose scroller renders only a block of rows around those in view, placing the table in a tall
// body as it scrolls, with a search field and a column of "Open" buttons. What was pressed is kept on
// `window.app.pressed`. `?at=<index>` scrolls the table to that row before the page says it is ready.
import DataTable from "datatables.net-dt";
import "datatables.net-scroller-dt";
import "datatables.net-dt/css/dataTables.dataTables.css";
import "datatables.net-scroller-dt/css/scroller.dataTables.css";

const AT = Number(new URLSearchParams(location.search).get("at") ?? 0);
const pressed = [];
window.app = { pressed };
const data = Array.from({ length: 5000 }, (_, index) => [
  `Item ${String(index).padStart(4, "0")}`,
  `Team ${index % 17}`,
  String((index * 37) % 1000),
  "",
]);
const table = new DataTable("#table", {
  data,
  columns: [
    { title: "Name" },
    { title: "Team" },
    { title: "Score" },
    { title: "Action", orderable: false, render: () => '<button type="button" class="open">Open</button>' },
  ],
  deferRender: true,
  scrollY: 300,
  scrollCollapse: true,
  scroller: true,
  initComplete() {
    if (AT > 0) this.api().scroller.toPosition(AT, false);
    setTimeout(() => (document.documentElement.dataset.ready = ""), 800);
  },
});
document.querySelector("#table").addEventListener("click", (event) => {
  const button = event.target.closest("button.open");
  if (button) pressed.push(`Open ${table.row(button.closest("tr")).data()[0]}`);
});
