// Ionic's web components as their docs put them in an app: a select of 500 cities that opens an alert, a select of
// sizes that opens a popover, a date picker, and a list of 1,000 contacts in a content pane whose scroller stands in
// its shadow root, each item with a checkbox and a "Call" button that reads alike. `?open=alert` or `?open=popover`
// leaves that select's popup open, `?row=N` scrolls the content to its Nth contact, and `?contacts=N` makes N of them.
// What the user chose or pressed is noted in `window.state`.
import "@ionic/core/css/core.css";
import "@ionic/core/css/structure.css";
import "@ionic/core/css/typography.css";
import { initialize } from "@ionic/core/components";
import { defineCustomElement as defineAlert } from "@ionic/core/components/ion-alert.js";
import { defineCustomElement as defineApp } from "@ionic/core/components/ion-app.js";
import { defineCustomElement as defineButton } from "@ionic/core/components/ion-button.js";
import { defineCustomElement as defineCheckbox } from "@ionic/core/components/ion-checkbox.js";
import { defineCustomElement as defineContent } from "@ionic/core/components/ion-content.js";
import { defineCustomElement as defineDatetime } from "@ionic/core/components/ion-datetime.js";
import { defineCustomElement as defineItem } from "@ionic/core/components/ion-item.js";
import { defineCustomElement as defineLabel } from "@ionic/core/components/ion-label.js";
import { defineCustomElement as defineList } from "@ionic/core/components/ion-list.js";
import { defineCustomElement as definePopover } from "@ionic/core/components/ion-popover.js";
import { defineCustomElement as defineSelect } from "@ionic/core/components/ion-select.js";
import { defineCustomElement as defineSelectOption } from "@ionic/core/components/ion-select-option.js";
import { defineCustomElement as defineSelectPopover } from "@ionic/core/components/ion-select-popover.js";
import { element } from "./made-element.js";

initialize({ mode: "md", animated: false });
for (const define of [
  defineAlert,
  defineApp,
  defineButton,
  defineCheckbox,
  defineContent,
  defineDatetime,
  defineItem,
  defineLabel,
  defineList,
  definePopover,
  defineSelect,
  defineSelectOption,
  defineSelectPopover,
]) {
  define();
}

const pad = (number) => String(number).padStart(3, "0");
const params = new URLSearchParams(location.search);
const state = (window.state = { city: [], size: [], date: [], called: [], checked: [] });

function select(id, label, interfaceName, options, noted) {
  const made = element("ion-select", { id, label, placeholder: "Choose" });
  made.setAttribute("interface", interfaceName);
  for (const option of options) made.append(element("ion-select-option", { value: option, textContent: option }));
  made.addEventListener("ionChange", () => noted.push(made.value));
  return made;
}

function mountForm(content) {
  const city = select(
    "city",
    "City",
    "alert",
    Array.from({ length: 500 }, (_, index) => `City ${pad(index)}`),
    state.city,
  );
  const size = select("size", "Size", "popover", ["Small", "Medium", "Large", "Huge"], state.size);
  const date = element("ion-datetime", { id: "due", presentation: "date", value: "2026-03-14" });
  date.addEventListener("ionChange", () => state.date.push(date.value));
  content.append(
    element("ion-list", {}, element("ion-item", {}, city), element("ion-item", {}, size)),
    element("h3", { textContent: "Due date" }),
    date,
  );
  return { city, size, date };
}

function mountContacts(content) {
  const list = element("ion-list", { id: "contacts" });
  const count = Number(params.get("contacts") ?? 1000);
  for (let index = 0; index < count; index++) {
    const name = `Contact ${pad(index)}`;
    const checkbox = element("ion-checkbox", { slot: "start", "aria-label": `Pick ${name}` });
    checkbox.addEventListener("ionChange", () => state.checked.push(`${name}: ${checkbox.checked}`));
    const call = element("ion-button", { slot: "end", fill: "clear", textContent: "Call" });
    call.addEventListener("click", () => state.called.push(name));
    list.append(element("ion-item", {}, checkbox, element("ion-label", { textContent: name }), call));
  }
  content.append(element("h3", { textContent: "Contacts" }), list);
  return list;
}

const content = element("ion-content", { id: "content" });
document.getElementById("root").append(element("ion-app", {}, content));
const { city, size } = mountForm(content);
const contacts = mountContacts(content);
await customElements.whenDefined("ion-content");
await new Promise((resolve) => setTimeout(resolve, 500));
if (params.has("row")) {
  const item = contacts.children[Number(params.get("row"))];
  await content.scrollToPoint(0, item.offsetTop, 0);
}
if (params.get("open") === "alert") await city.open();
if (params.get("open") === "popover") await size.open(new MouseEvent("click", { bubbles: true }));
await new Promise((resolve) => setTimeout(resolve, 500));
document.documentElement.dataset.ready = "";
