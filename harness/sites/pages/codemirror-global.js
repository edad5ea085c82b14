// What the CodeMirror page uses of the editor, put on the window for its inline script.
import { basicSetup, EditorView } from "codemirror";

window.codemirror = { basicSetup, EditorView };
