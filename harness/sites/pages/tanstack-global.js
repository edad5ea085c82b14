// What the pages of virtualised lists use of the headless virtualizer, put on the window for their plain scripts.
import * as virtual from "@tanstack/virtual-core";

window.TanstackVirtual = virtual;
