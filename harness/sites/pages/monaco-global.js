// What the monaco page uses of the editor, put on the window for its inline script.
import * as monaco from "monaco-editor/editor/editor.api.js";

window.monaco = monaco;
