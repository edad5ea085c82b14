// What the pages of lit components use of lit and its virtualizer, put on the window for their inline scripts. Importing
// the virtualizer defines <lit-virtualizer>.
import "@lit-labs/virtualizer";
import { virtualize } from "@lit-labs/virtualizer/virtualize.js";
import { LitElement, css, html, render } from "lit";
import { live } from "lit/directives/live.js";

window.Lit = { LitElement, css, html, render, live, virtualize };
