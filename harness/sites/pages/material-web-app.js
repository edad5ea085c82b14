// Material's web components as their docs put them on a page: an outlined select of 500 countries, whose options
// stand in its menu's shadow root, beside a text field; a menu of actions anchored to a button; and a list of 1,000
// people in a scroller, each item with an "Open" button that reads alike. `?open=select` or `?open=menu` leaves that
// popup open, `?row=N` scrolls the list to its Nth person, and `?people=N` makes N of them. What the user chose, pressed
// or typed is noted in `window.state`.
import "@material/web/button/filled-button.js";
import "@material/web/button/text-button.js";
import "@material/web/list/list.js";
import "@material/web/list/list-item.js";
import "@material/web/menu/menu.js";
import "@material/web/menu/menu-item.js";
import "@material/web/select/outlined-select.js";
import "@material/web/select/select-option.js";
import "@material/web/textfield/outlined-text-field.js";
import { element } from "./made-element.js";

const pad = (number) => String(number).padStart(3, "0");
const params = new URLSearchParams(location.search);
const state = (window.state = { select: [], menu: [], pressed: [], street: "" });
const ACTIONS = ["Rename", "Duplicate", "Move", "Share", "Archive", "Delete"];

function mountSelect(root) {
  const select = element("md-outlined-select", { id: "country", label: "Country" });
  for (let index = 0; index < 500; index++) {
    const option = element("md-select-option", { value: `c${pad(index)}` });
    option.append(element("div", { slot: "headline", textContent: `Country ${pad(index)}` }));
    select.append(option);
  }
  select.addEventListener("change", () => state.select.push(select.selectedOptions[0]?.displayText ?? select.value));
  const street = element("md-outlined-text-field", { id: "street", label: "Street" });
  street.addEventListener("input", () => (state.street = street.value));
  root.append(element("section", {}, element("h3", { textContent: "Shipping" }), select, street));
  return select;
}

function mountMenu(root) {
  const anchor = element("md-filled-button", { id: "actions-button", textContent: "Actions" });
  const menu = element("md-menu", { id: "actions-menu", anchor: "actions-button" });
  for (const action of ACTIONS) {
    const item = element("md-menu-item", {});
    item.append(element("div", { slot: "headline", textContent: action }));
    item.addEventListener("click", () => state.menu.push(action));
    menu.append(item);
  }
  anchor.addEventListener("click", () => (menu.open = !menu.open));
  root.append(element("section", { style: "position: relative" }, anchor, menu));
  return menu;
}

function mountList(root) {
  const list = element("md-list", { id: "people", style: "height: 320px; width: 360px; overflow: auto" });
  const count = Number(params.get("people") ?? 1000);
  for (let index = 0; index < count; index++) {
    const name = `Person ${pad(index)}`;
    const open = element("md-text-button", { slot: "end", textContent: "Open" });
    open.addEventListener("click", () => state.pressed.push(`${name}: open`));
    const item = element("md-list-item", {}, element("div", { slot: "headline", textContent: name }), open);
    list.append(item);
  }
  root.append(element("section", {}, element("h3", { textContent: "People" }), list));
  return list;
}

const root = document.getElementById("root");
const select = mountSelect(root);
const menu = mountMenu(root);
const list = mountList(root);
await Promise.all([select, menu, ...list.children].map((each) => each.updateComplete));
if (params.has("row")) list.children[Number(params.get("row"))].scrollIntoView({ block: "start" });
/** Opens a popup and waits for the end of its opening animation. */
const opened = (target, open) =>
  new Promise((resolve) => {
    target.addEventListener("opened", resolve, { once: true });
    open();
  });
if (params.get("open") === "select") await opened(select, () => select.showPicker());
if (params.get("open") === "menu") await opened(menu, () => (menu.open = true));
document.documentElement.dataset.ready = "";
