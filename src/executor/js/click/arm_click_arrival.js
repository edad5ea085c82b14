import { armClickArrival } from "../../../browser_assets/js/common/click_arrival.js";
import { container } from "../../../browser_assets/js/common/container.js";
import { changeAsActedOn, changeOf } from "../element/held_target.js";
import { composedContains, deepActiveElement } from "../fragments/composed_tree.js";
import { pageTookPress } from "../fragments/hit_testing.js";

/**
 * What is noted of the gesture beyond where its events arrived: whether the element held the focus at some moment from
 * the press on, whether the page had taken the press as the element's own when the click came, and, for an element held to a perceived target, whether it still stood for it when the button went
 * down. A press on an element that no longer does, or whose check could not be made, is kept from the page, with all
 * that follows it, as if never made.
 */
function watcher(element, identity, containerSymbol) {
  const holdsFocus = (node) => node !== null && composedContains(element, node);
  return (event, reached, arrival) => {
    if (event.type === "pointerdown" && !arrival.pressed) {
      arrival.focused = holdsFocus(deepActiveElement(document, containerSymbol));
      if (identity) arrival.withheld = changeAsActedOn(element, identity);
    }
    if (event.type === "focus" && arrival.pressed && holdsFocus(reached)) arrival.focused = true;
    // Whether the page took the press is judged between the press and the release: what a click that went elsewhere
    // did to the element, as a list closes that is clicked beside its option, is no part of it.
    if (event.type === "click" && arrival.pressed && !arrival.clicked) {
      arrival.tookBeforeClick = pageTookPress(element, arrival.focused, containerSymbol);
    }
    if (arrival.withheld && event.type !== "focus") {
      event.stopImmediatePropagation();
      event.preventDefault();
    }
  };
}

/**
 * Records, from here on, where the next click's press, release and click arrive in the element's window. `identity`,
 * where the element was held to a perceived target, is the input of that check: an element that no longer stands for
 * the target is not armed, and the answer is what it reads now, {found, row}; else null.
 */
export default function (element, { identity = null, containerSymbol } = {}) {
  const changed = identity ? changeOf(element, identity) : null;
  if (changed) return changed;
  armClickArrival(container(), watcher(element, identity, containerSymbol));
  return null;
}
