import { fieldInPlaceOf } from "../fragments/typing_field.js";

/**
 * The field that the focus click on `element` focused where the page put it in the place of `element`, which has left
 * the page, or null: see fieldInPlaceOf. The focus may have gone there with the click, or with a key typed into
 * `element` since, as a grid opens an editing cell in place of the cell on the first key. Typing holds that field from
 * then on, and its focus is checked at each key.
 */
export default function (element, { containerSymbol }) {
  return fieldInPlaceOf(element, containerSymbol);
}
