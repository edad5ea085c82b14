import { armClickArrival } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";
import { changeAsActedOn, changeOf } from "../element/held_target.js";
import { composedContains, deepActiveElement } from "../fragments/composed_tree.js";
import { describeElement, eventReaches, pageTookPress } from "../fragments/hit_testing.js";

/**
 * What no longer stands for its target of the element pressed and, for a drag, the element that it is to be dropped
 * on: null while both do, else what the first that does not reads now, with `destination` where that is the drop target.
 */
function firstChange(element, identity, destination, change) {
  const pressed = identity ? change(element, identity) : null;
  if (pressed || !destination?.identity) return pressed;
  const dropped = change(destination.element, destination.identity);
  return dropped ? { ...dropped, destination: true } : null;
}

/**
 * What is noted of the gesture beyond where its events arrived: whether the element held the focus at some moment from
 * the press on, whether the page had taken the press as the element's own when the click came, and, for an element held
 * to a perceived target, whether it (and a drop target held to its own) still stood for it when the button went down.
 * A press on an element that no longer does, or whose check could not be made, is kept from the page, with all that
 * follows it, as if never made. With `keepsStrayPress`, as for a drag, which would carry off what it pressed, so is a
 * press that reached another element: `strayed` names that element.
 */
function watcher(element, { identity, destination, keepsStrayPress, containerSymbol }) {
  const holdsFocus = (node) => node !== null && composedContains(element, node);
  return (event, reached, arrival) => {
    // The press is heard again inside a closed root, where it names the element that it went to.
    const isPress = event.type === "pointerdown" && (!arrival.pressed || arrival.heard.pressed === event);
    if (isPress && !arrival.pressed) {
      arrival.focusAtPress = deepActiveElement(document, containerSymbol);
      arrival.focused = holdsFocus(arrival.focusAtPress);
      arrival.withheld = firstChange(element, identity, destination, changeAsActedOn);
    }
    if (isPress && !arrival.withheld && keepsStrayPress) {
      arrival.strayed = eventReaches(element, reached) ? null : describeElement(reached);
    }
    if (event.type === "focus" && arrival.pressed && holdsFocus(reached)) arrival.focused = true;
    // Whether the page took the press is judged between the press and the release: what a click that went elsewhere
    // did to the element, as a list closes that is clicked beside its option, is no part of it.
    if (event.type === "click" && arrival.pressed && !arrival.clicked) {
      arrival.tookBeforeClick = pageTookPress(element, arrival, containerSymbol);
    }
    if ((arrival.withheld || arrival.strayed) && event.type !== "focus") {
      event.stopImmediatePropagation();
      event.preventDefault();
    }
  };
}

/**
 * Records, from here on, where the next click's press, release and click arrive in the element's window. `identity`,
 * where the element was held to a perceived target, is the input of that check, and so is `destination.identity` for
 * the element `destination.element` that a drag drops on: where either no longer stands for its target, nothing is
 * armed, and the answer is what it reads now, {found, row, order, destination}; else null.
 */
export default function (
  element,
  { identity = null, destination = null, keepsStrayPress = false, containerSymbol } = {},
) {
  const changed = firstChange(element, identity, destination, changeOf);
  if (changed) return changed;
  armClickArrival(container(), watcher(element, { identity, destination, keepsStrayPress, containerSymbol }), element);
  return null;
}
