// Mantine's inputs as its docs put them on a page: a searchable select of 500 countries whose drop-down scrolls in a
// box of its own, an autocomplete of 500 cities, a menu of actions, and a tree of 40 folders of 25 files each that
// opens a folder on a click. `?open=` names "select", "autocomplete" or "menu" to have it open from the start. What the
// user chose, typed or opened is noted in `window.state`.
import "@mantine/core/styles.css";
import { Autocomplete, Button, Menu, MantineProvider, Select, Tree, useTree } from "@mantine/core";
import { createElement as h, useEffect } from "react";
import { createRoot } from "react-dom/client";

const pad = (number) => String(number).padStart(3, "0");
const COUNTRIES = Array.from({ length: 500 }, (_, index) => `Country ${pad(index)}`);
const CITIES = Array.from({ length: 500 }, (_, index) => `City ${pad(index)}`);
const ACTIONS = ["Rename", "Duplicate", "Archive", "Move", "Share", "Delete"];
const FOLDERS = Array.from({ length: 40 }, (_, folder) => ({
  value: `folder-${folder}`,
  label: `Folder ${pad(folder)}`,
  children: Array.from({ length: 25 }, (_, file) => ({
    value: `folder-${folder}/file-${file}`,
    label: `File ${pad(folder)}-${pad(file)}`,
  })),
}));
const state = (window.state = { country: [], city: [], menu: [], expanded: [] });
const open = new URLSearchParams(location.search).get("open");

function Folders() {
  const tree = useTree({
    onNodeExpand: (value) => state.expanded.push(value),
    onNodeCollapse: (value) => state.expanded.push(`-${value}`),
  });
  return h(
    "section",
    { className: "tree" },
    h("h3", { id: "files-heading" }, "Files"),
    h(Tree, { data: FOLDERS, tree, "aria-labelledby": "files-heading", className: "scroller" }),
  );
}

function App() {
  useEffect(() => {
    setTimeout(() => requestAnimationFrame(() => (document.documentElement.dataset.ready = "")), 100);
  }, []);
  return h(
    MantineProvider,
    null,
    h(
      "main",
      null,
      h(Select, {
        label: "Country",
        placeholder: "Pick a country",
        data: COUNTRIES,
        searchable: true,
        maxDropdownHeight: 240,
        defaultDropdownOpened: open === "select",
        onChange: (value) => state.country.push(value),
      }),
      h(Autocomplete, {
        label: "City",
        placeholder: "Type a city",
        data: CITIES,
        maxDropdownHeight: 240,
        defaultDropdownOpened: open === "autocomplete",
        onChange: (value) => state.city.push(value),
      }),
      h(
        Menu,
        { defaultOpened: open === "menu" },
        h(Menu.Target, null, h(Button, null, "Actions")),
        h(
          Menu.Dropdown,
          null,
          ACTIONS.map((action) => h(Menu.Item, { key: action, onClick: () => state.menu.push(action) }, action)),
        ),
      ),
      h(Folders),
      h("p", null, "Pick a country and a city, then file them."),
    ),
  );
}

createRoot(document.getElementById("root")).render(h(App));
