// Headless UI's widgets as its docs put them on a page: a combo box of 1,000 cities whose options are virtualised, a
// list box of 500 colours, a menu of actions, and a dialog that holds a list of 200 people each with a checkbox. The
// popups anchor themselves to their buttons and open on the press. `?open=` names one of "combobox", "listbox",
// "menu" or "dialog" to have it open from the start. What the user chose, typed or ticked is noted in `window.state`.
import { createElement as h, useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import {
  Combobox,
  ComboboxButton,
  ComboboxInput,
  ComboboxOption,
  ComboboxOptions,
  Dialog,
  DialogPanel,
  DialogTitle,
  Label,
  Field,
  Listbox,
  ListboxButton,
  ListboxOption,
  ListboxOptions,
  Menu,
  MenuButton,
  MenuItem,
  MenuItems,
} from "@headlessui/react";

const pad = (number) => String(number).padStart(3, "0");
const CITIES = Array.from({ length: 1000 }, (_, index) => `City ${pad(index)}`);
const COLOURS = Array.from({ length: 500 }, (_, index) => `Colour ${pad(index)}`);
const PEOPLE = Array.from({ length: 200 }, (_, index) => `Person ${pad(index)}`);
const ACTIONS = ["Rename", "Duplicate", "Archive", "Move", "Share", "Delete"];
const state = (window.state = { city: [], colour: [], menu: [], invited: [], typed: [] });
const open = new URLSearchParams(location.search).get("open");

function CityCombobox() {
  const [query, setQuery] = useState("");
  const [city, setCity] = useState(null);
  const cities = query === "" ? CITIES : CITIES.filter((name) => name.toLowerCase().includes(query.toLowerCase()));
  return h(
    Field,
    { className: "field" },
    h(Label, null, "City"),
    h(
      Combobox,
      {
        value: city,
        virtual: { options: cities },
        onChange: (value) => {
          setCity(value);
          if (value) state.city.push(value);
        },
        onClose: () => setQuery(""),
      },
      h(
        "div",
        { className: "combo" },
        h(ComboboxInput, {
          displayValue: (value) => value ?? "",
          onChange: (event) => {
            setQuery(event.target.value);
            state.typed.push(event.target.value);
          },
        }),
        h(ComboboxButton, { "aria-label": "Show cities" }, "▾"),
      ),
      h(ComboboxOptions, { anchor: "bottom start", className: "popup options" }, ({ option }) =>
        h(ComboboxOption, { value: option, className: "option" }, option),
      ),
    ),
  );
}

function ColourListbox() {
  const [colour, setColour] = useState(COLOURS[0]);
  return h(
    Field,
    { className: "field" },
    h(Label, null, "Colour"),
    h(
      Listbox,
      {
        value: colour,
        onChange: (value) => {
          setColour(value);
          state.colour.push(value);
        },
      },
      h(ListboxButton, { className: "trigger" }, colour),
      h(
        ListboxOptions,
        { anchor: "bottom start", className: "popup options" },
        COLOURS.map((name) => h(ListboxOption, { key: name, value: name, className: "option" }, name)),
      ),
    ),
  );
}

function ActionsMenu() {
  return h(
    Menu,
    null,
    h(MenuButton, { className: "trigger" }, "Actions"),
    h(
      MenuItems,
      { anchor: "bottom start", className: "popup menu" },
      ACTIONS.map((action) =>
        h(MenuItem, { key: action }, h("button", { onClick: () => state.menu.push(action) }, action)),
      ),
    ),
  );
}

function InviteDialog() {
  const [isOpen, setOpen] = useState(open === "dialog");
  const [invited, setInvited] = useState({});
  const toggle = (name) =>
    setInvited((was) => {
      state.invited.push(`${name}: ${!was[name]}`);
      return { ...was, [name]: !was[name] };
    });
  return h(
    "div",
    null,
    h("button", { className: "trigger", onClick: () => setOpen(true) }, "Invite people"),
    h(
      Dialog,
      { open: isOpen, onClose: () => setOpen(false), className: "dialog" },
      h(
        DialogPanel,
        { className: "panel" },
        h(DialogTitle, null, "Invite"),
        h(
          "ul",
          { className: "scroller", "aria-label": "People" },
          PEOPLE.map((name) =>
            h(
              "li",
              { key: name, className: "person" },
              h(
                "label",
                null,
                h("input", { type: "checkbox", checked: !!invited[name], onChange: () => toggle(name) }),
                name,
              ),
            ),
          ),
        ),
        h("button", { onClick: () => setOpen(false) }, "Close"),
      ),
    ),
  );
}

/** Opens the popup that `?open=` names as a user's keys would, once it has rendered. */
function openNamed() {
  const triggers = {
    combobox: 'button[aria-label="Show cities"]',
    listbox: ".field .trigger",
    menu: "main > .trigger",
  };
  const trigger = document.querySelector(triggers[open] ?? ":not(*)");
  if (!trigger) return;
  trigger.focus();
  trigger.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true }));
}

function App() {
  useEffect(() => {
    openNamed();
    setTimeout(() => requestAnimationFrame(() => (document.documentElement.dataset.ready = "")), 100);
  }, []);
  return h(
    "main",
    null,
    h(CityCombobox),
    h(ColourListbox),
    h(ActionsMenu),
    h(InviteDialog),
    h("p", null, "Pick a city and a colour, then invite people."),
  );
}

createRoot(document.getElementById("root")).render(h(App));
