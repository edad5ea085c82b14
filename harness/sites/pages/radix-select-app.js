// A Radix select of forty items, as its users put it on a page: its trigger opens the list on the press and shields
// the page around it, and the list, in a portal, scrolls in a viewport of its own. The values chosen are noted in
// `window.chosen`.
import { createElement as h, useEffect } from "react";
import { createRoot } from "react-dom/client";
import * as Select from "@radix-ui/react-select";

const COUNTRIES = [
  "Argentina", "Australia", "Austria", "Belgium", "Brazil", "Canada", "Chile", "China", "Colombia", "Croatia",
  "Denmark", "Egypt", "Estonia", "Finland", "France", "Germany", "Greece", "Hungary", "Iceland", "India",
  "Indonesia", "Ireland", "Israel", "Italy", "Japan", "Kenya", "Latvia", "Lithuania", "Mexico", "Morocco",
  "Netherlands", "Norway", "Peru", "Poland", "Portugal", "Romania", "Senegal", "Spain", "Sweden", "Turkey",
]; // prettier-ignore
const chosen = (window.chosen = []);

function App() {
  useEffect(() => {
    requestAnimationFrame(() => (document.documentElement.dataset.ready = ""));
  }, []);
  const items = COUNTRIES.map((country) =>
    h(Select.Item, { key: country, value: country, className: "item" }, h(Select.ItemText, null, country)),
  );
  return h(
    Select.Root,
    { onValueChange: (value) => chosen.push(value) },
    h(Select.Trigger, { className: "trigger", "aria-label": "Country" }, h(Select.Value, { placeholder: "Pick one" })),
    h(
      Select.Portal,
      null,
      h(
        Select.Content,
        { className: "content" },
        h(Select.Viewport, null, items),
        h(Select.ScrollDownButton, null, "▾"),
      ),
    ),
  );
}

createRoot(document.getElementById("root")).render(h(App));
