// react-select as its docs put it on a page: a select of 200 cities whose menu scrolls in a box of its own and chooses
// an option on the press while its input keeps the focus, and a creatable select of tags that takes what is typed.
// `?open` keeps the cities' menu open from the start. The values chosen are noted in `window.state`.
import { createElement as h, useEffect } from "react";
import { createRoot } from "react-dom/client";
import Select from "react-select";
import CreatableSelect from "react-select/creatable";

const pad = (number) => String(number).padStart(3, "0");
const CITIES = Array.from({ length: 200 }, (_, index) => ({ value: `c${pad(index)}`, label: `City ${pad(index)}` }));
const TAGS = ["Urgent", "Later", "Home", "Work"].map((tag) => ({ value: tag.toLowerCase(), label: tag }));
const state = (window.state = { city: [], tags: [] });
const open = new URLSearchParams(location.search).has("open");

function App() {
  useEffect(() => {
    requestAnimationFrame(() => (document.documentElement.dataset.ready = ""));
  }, []);
  return h(
    "main",
    null,
    h("label", { htmlFor: "city-input" }, "City"),
    h(Select, {
      inputId: "city-input",
      options: CITIES,
      maxMenuHeight: 240,
      ...(open ? { menuIsOpen: true } : {}),
      onChange: (option) => state.city.push(option.label),
    }),
    h("label", { htmlFor: "tags-input" }, "Tags"),
    h(CreatableSelect, {
      inputId: "tags-input",
      isMulti: true,
      options: TAGS,
      onChange: (options) => state.tags.push(options.map((option) => option.label).join(",")),
    }),
    h("p", null, "Pick a city, then tag it."),
  );
}

createRoot(document.getElementById("root")).render(h(App));
