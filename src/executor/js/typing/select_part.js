import { shortWait } from "../../../browser_assets/js/common/scrolling.js";
import { aroundPart, isPartOfEditor, selectText, selectsTextOf } from "../fragments/editor_parts.js";

/**
 * Selects the text of `element`, a part of an editor that holds the focus, for its deletion to clear that part alone.
 * Answers {around}, what the editor holds around the part (see aroundPart), with `widened` where the editor took the
 * selection for a wider one; {whole: true} where the part holds the editor's whole text, which is cleared as the
 * editor is; {empty: true} where it holds no text; {gone: true} where it is no longer a part of an editor in the page,
 * as one that the editor drew anew. The editor hears of the selection in a task of its own, and the selection is read
 * again once that has run.
 */
export default async function (element) {
  if (!element.isConnected || !isPartOfEditor(element)) return { gone: true };
  const around = aroundPart(element);
  if (!around) return { empty: true };
  if (around.before === "" && around.after === "") return { whole: true };
  selectText(element);
  await shortWait();
  return selectsTextOf(element) ? { around } : { around, widened: true };
}
