// React Aria's collections as their docs put them on a page, each virtualised so that it renders only the items in
// view and hands its views from item to item as it scrolls: a list box of 1,000 people, a grid list whose rows each
// hold a note field, a table of 1,000 rows whose last column is an editor, and a combo box of 300 cities. `?view=`
// names one of "listbox", "gridlist", "table" or "combobox" to show it alone. What the user chose or typed is noted
// in `window.state`.
import { createElement as h, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import {
  Button,
  Cell,
  Column,
  ComboBox,
  GridList,
  GridListItem,
  Input,
  Label,
  ListBox,
  ListBoxItem,
  ListLayout,
  Popover,
  Row,
  Table,
  TableBody,
  TableHeader,
  TableLayout,
  TextField,
  Virtualizer,
} from "react-aria-components";

const pad = (number) => String(number).padStart(3, "0");
const PEOPLE = Array.from({ length: 1000 }, (_, index) => ({ id: index, name: `Person ${pad(index)}` }));
const CITIES = Array.from({ length: 300 }, (_, index) => ({ id: index, name: `City ${pad(index)}` }));
const state = (window.state = { listbox: [], gridlist: [], table: [], combobox: [], notes: {}, edits: {} });
const view = new URLSearchParams(location.search).get("view");

const listLayout = { rowHeight: 32 };

function PeopleList() {
  return h(
    "section",
    null,
    h("h3", { id: "people-heading" }, "People"),
    h(
      Virtualizer,
      { layout: ListLayout, layoutOptions: listLayout },
      h(
        ListBox,
        {
          "aria-labelledby": "people-heading",
          className: "scroller",
          items: PEOPLE,
          selectionMode: "single",
          onSelectionChange: (keys) => state.listbox.push(...[...keys].map((key) => PEOPLE[key].name)),
        },
        (person) => h(ListBoxItem, { className: "item", textValue: person.name }, person.name),
      ),
    ),
  );
}

function NotesField({ person }) {
  const [value, setValue] = useState("");
  return h(
    TextField,
    {
      "aria-label": `Note for ${person.name}`,
      value,
      onChange: (text) => {
        setValue(text);
        state.notes[person.name] = text;
      },
    },
    h(Input, { placeholder: "Note" }),
  );
}

function NotesList() {
  return h(
    "section",
    null,
    h("h3", { id: "notes-heading" }, "Notes"),
    h(
      Virtualizer,
      { layout: ListLayout, layoutOptions: { rowHeight: 40 } },
      h(
        GridList,
        {
          "aria-labelledby": "notes-heading",
          className: "scroller",
          items: PEOPLE,
          selectionMode: "multiple",
          onSelectionChange: (keys) => state.gridlist.push([...keys].map((key) => PEOPLE[key].name).join(",")),
        },
        (person) =>
          h(
            GridListItem,
            { className: "item", textValue: person.name },
            h("span", null, person.name),
            h(NotesField, { person }),
          ),
      ),
    ),
  );
}

function EditCell({ person }) {
  const [value, setValue] = useState(`Role ${pad(person.id)}`);
  return h("input", {
    "aria-label": `Role of ${person.name}`,
    value,
    onKeyDown: (event) => event.stopPropagation(),
    onChange: (event) => {
      setValue(event.target.value);
      state.edits[person.name] = event.target.value;
    },
  });
}

function PeopleTable() {
  return h(
    "section",
    null,
    h("h3", { id: "table-heading" }, "Staff"),
    h(
      Virtualizer,
      { layout: TableLayout, layoutOptions: { rowHeight: 32, headingHeight: 32 } },
      h(
        Table,
        {
          "aria-labelledby": "table-heading",
          className: "scroller table",
          selectionMode: "single",
          onSelectionChange: (keys) => state.table.push(...[...keys].map((key) => PEOPLE[key].name)),
        },
        h(
          TableHeader,
          null,
          h(Column, { isRowHeader: true, width: 140 }, "Name"),
          h(Column, { width: 90 }, "Number"),
          h(Column, { width: 160 }, "Role"),
        ),
        h(TableBody, { items: PEOPLE }, (person) =>
          h(
            Row,
            { className: "item" },
            h(Cell, null, person.name),
            h(Cell, null, pad(person.id)),
            h(Cell, null, h(EditCell, { person })),
          ),
        ),
      ),
    ),
  );
}

function CityPicker() {
  return h(
    ComboBox,
    {
      className: "combo",
      defaultItems: CITIES,
      onSelectionChange: (key) => key !== null && state.combobox.push(CITIES[key].name),
    },
    h(Label, null, "City"),
    h("div", null, h(Input, null), h(Button, null, "▾")),
    h(
      Popover,
      { className: "popover" },
      h(
        Virtualizer,
        { layout: ListLayout, layoutOptions: listLayout },
        h(ListBox, { className: "scroller" }, (city) =>
          h(ListBoxItem, { className: "item", textValue: city.name }, city.name),
        ),
      ),
    ),
  );
}

const VIEWS = { listbox: PeopleList, gridlist: NotesList, table: PeopleTable, combobox: CityPicker };

function App() {
  useEffect(() => {
    requestAnimationFrame(() => (document.documentElement.dataset.ready = ""));
  }, []);
  const shown = view ? [VIEWS[view]] : Object.values(VIEWS);
  return h("main", null, ...shown.map((component, index) => h(component, { key: index })));
}

createRoot(document.getElementById("root")).render(h(App));
