// A React app of two virtualised views: a List of tasks keyed by their ids, whose rows hold a checkbox, a note field,
// a link and buttons, and a Grid of people keyed by index, whose cells hold controls and a role that a click opens an
// editor on. Every control's state lives in React; what was pressed and typed is kept on `window.app`, and
// `app.removeTask(id)` and `app.insertPerson(at, name)` change the data as the app itself would.
import { createElement as h, StrictMode, useCallback, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { Grid, List } from "react-window";

const counts = new URLSearchParams(location.search);
const TASKS = Number(counts.get("tasks") ?? 2000);
const PEOPLE = Number(counts.get("people") ?? 1000);
const COLUMNS = 12;

const pressed = [];
const app = (window.app = { pressed, tasks: [], people: [] });

function TaskRow({ index, style, ariaAttributes, tasks, update, remove }) {
  const task = tasks[index];
  const press = (control) => pressed.push(`${task.title}: ${control}`);
  return h(
    "div",
    { ...ariaAttributes, className: "task", style },
    h(
      "label",
      null,
      h("input", {
        type: "checkbox",
        checked: task.done,
        onChange: (event) => (press("done"), update(task.id, { done: event.target.checked })),
      }),
      " Done",
    ),
    h("span", { className: "title" }, task.title),
    h("input", {
      className: "note",
      placeholder: "Note",
      value: task.note,
      onChange: (event) => update(task.id, { note: event.target.value }),
    }),
    h("a", { href: `#task-${task.id}`, onClick: () => press("details") }, "Details"),
    h("button", { type: "button", onClick: () => press("star") }, "Star"),
    h("button", { type: "button", onClick: () => (press("delete"), remove(task.id)) }, "Delete"),
  );
}

function Cell({ rowIndex, columnIndex, style, ariaAttributes, people, update, editing, setEditing }) {
  const person = people[rowIndex];
  const props = { ...ariaAttributes, className: "cell", style };
  const press = (control) => pressed.push(`${person.name}: ${control}`);
  switch (columnIndex) {
    case 0:
      return h("div", props, person.name);
    case 1:
      return h(
        "div",
        props,
        h("input", {
          type: "checkbox",
          "aria-label": "Active",
          checked: person.active,
          onChange: (event) => (press("active"), update(rowIndex, { active: event.target.checked })),
        }),
      );
    case 2:
      return h(
        "div",
        props,
        h("input", {
          "aria-label": "Nickname",
          value: person.nickname,
          onChange: (event) => update(rowIndex, { nickname: event.target.value }),
        }),
      );
    case 3:
      return h("div", props, h("button", { type: "button", onClick: () => press("edit") }, "Edit"));
    case 4:
      return editing === rowIndex
        ? h(
            "div",
            props,
            h("input", {
              className: "role-editor",
              autoFocus: true,
              defaultValue: person.role,
              onKeyDown: (event) => event.key === "Escape" && setEditing(null),
              onBlur: (event) => (update(rowIndex, { role: event.target.value }), setEditing(null)),
            }),
          )
        : h("div", { ...props, className: "cell role", onClick: () => setEditing(rowIndex) }, person.role);
    default:
      return h("div", props, `R${rowIndex}C${columnIndex}`);
  }
}

function App() {
  const [tasks, setTasks] = useState(() =>
    Array.from({ length: TASKS }, (_, id) => ({ id, title: `Task ${id}`, done: false, note: "" })),
  );
  const [people, setPeople] = useState(() =>
    Array.from({ length: PEOPLE }, (_, row) => ({
      name: `Person ${row}`,
      active: false,
      nickname: "",
      role: `Role ${row}`,
    })),
  );
  const [editing, setEditing] = useState(null);
  const updateTask = useCallback(
    (id, change) => setTasks((all) => all.map((task) => (task.id === id ? { ...task, ...change } : task))),
    [],
  );
  const removeTask = useCallback((id) => setTasks((all) => all.filter((task) => task.id !== id)), []);
  const updatePerson = useCallback(
    (row, change) => setPeople((all) => all.map((person, at) => (at === row ? { ...person, ...change } : person))),
    [],
  );
  const taskKey = useCallback((index, { tasks }) => tasks[index].id, []);
  const insertPerson = useCallback(
    (at, name) =>
      setPeople((all) => [...all.slice(0, at), { name, active: false, nickname: "", role: "New" }, ...all.slice(at)]),
    [],
  );
  Object.assign(app, { tasks, people, removeTask, insertPerson });
  useEffect(() => {
    requestAnimationFrame(() => (document.documentElement.dataset.ready = ""));
  }, []);

  return h(
    "main",
    null,
    h("h2", null, "Tasks"),
    h(List, {
      className: "tasks",
      rowComponent: TaskRow,
      rowCount: tasks.length,
      rowHeight: 36,
      rowKey: taskKey,
      rowProps: { tasks, update: updateTask, remove: removeTask },
      style: { height: 300, width: 640 },
    }),
    h("h2", null, "People"),
    h(Grid, {
      className: "people",
      cellComponent: Cell,
      cellProps: { people, update: updatePerson, editing, setEditing },
      columnCount: COLUMNS,
      columnWidth: 130,
      rowCount: people.length,
      rowHeight: 36,
      style: { height: 300, width: 640 },
    }),
  );
}

createRoot(document.getElementById("root")).render(h(StrictMode, null, h(App)));
