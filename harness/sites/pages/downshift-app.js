// Downshift's combo box as its docs put it with a virtualiser: a field over 1,000 cities whose menu renders only the
// options in view, placed by a headless virtualiser in a box of its own that scrolls. `?open` has the menu open from
// the start. What the user chose and typed is noted in `window.state`.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useCombobox } from "downshift";
import { createElement as h, useEffect, useRef, useState } from "react";
import { createRoot } from "react-dom/client";

const pad = (number) => String(number).padStart(4, "0");
const CITIES = Array.from({ length: 1000 }, (_, index) => `City ${pad(index)}`);
const ROW_HEIGHT = 30;
const state = (window.state = { city: [], typed: [] });
const initialIsOpen = new URLSearchParams(location.search).has("open");

function CityCombobox() {
  const [items, setItems] = useState(CITIES);
  const listRef = useRef(null);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => listRef.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 2,
  });
  const { isOpen, getLabelProps, getInputProps, getToggleButtonProps, getMenuProps, getItemProps, highlightedIndex } =
    useCombobox({
      items,
      initialIsOpen,
      onInputValueChange: ({ inputValue }) => {
        state.typed.push(inputValue);
        setItems(CITIES.filter((city) => city.toLowerCase().includes(inputValue.toLowerCase())));
      },
      onSelectedItemChange: ({ selectedItem }) => selectedItem && state.city.push(selectedItem),
      scrollIntoView: () => {},
      onHighlightedIndexChange: ({ highlightedIndex, type }) => {
        if (type !== useCombobox.stateChangeTypes.MenuMouseLeave && highlightedIndex >= 0) {
          virtualizer.scrollToIndex(highlightedIndex);
        }
      },
    });
  return h(
    "div",
    { className: "field" },
    h("label", getLabelProps(), "City"),
    h(
      "div",
      { className: "combo" },
      h("input", getInputProps({ placeholder: "Type a city" })),
      h("button", getToggleButtonProps({ "aria-label": "Show cities", type: "button" }), isOpen ? "▴" : "▾"),
    ),
    h(
      "ul",
      getMenuProps({ ref: listRef, className: isOpen ? "menu open" : "menu" }),
      isOpen &&
        h(
          "li",
          { key: "total", role: "presentation", style: { height: virtualizer.getTotalSize(), position: "relative" } },
          virtualizer.getVirtualItems().map(({ index, start, size }) =>
            h(
              "div",
              {
                key: items[index],
                className: index === highlightedIndex ? "option highlighted" : "option",
                style: {
                  position: "absolute",
                  top: 0,
                  left: 0,
                  right: 0,
                  height: size,
                  transform: `translateY(${start}px)`,
                },
                ...getItemProps({ item: items[index], index }),
              },
              items[index],
            ),
          ),
        ),
    ),
  );
}

function App() {
  useEffect(() => {
    setTimeout(() => requestAnimationFrame(() => (document.documentElement.dataset.ready = "")), 100);
  }, []);
  return h("main", null, h(CityCombobox), h("p", null, "Pick a city to travel to."));
}

createRoot(document.getElementById("root")).render(h(App));
