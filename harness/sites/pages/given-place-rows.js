// A list whose rows each hold an item's name and an "Open" button, and which gives the place of one row to another item
// as it is scrolled: it drops that row and puts a row of the next item in its place, another element of the same tags
// under the same path, whose "Open" reads as the dropped one's did and stands beside a longer name.
//
// `mountGivenPlaceRows(region, options)` fills `region` with `count` rows "Item 0", "Item 1", ..., of 30 px each. With
// `scroller` "panel" the rows stand in a panel of `height` px with room below them to scroll through, and each scroll of
// the panel away from its top gives the row at `given` to the next of the items "Item 100", "Item 101", ...; with
// `scroller` "window" they stand in the page's flow, `top` px down, and the first scroll of the window past 100 px
// does so once. With `nameWidth` (px) every name takes that width, so that the other item's "Open" stands where the
// dropped one's stood. With `atHead`, the list takes the next item at its head in place of that and drops its last row:
// each row's nodes stay, one place further down. A press of a row's "Open" is noted in `region.dataset.picked`, by the
// row's name.
window.mountGivenPlaceRows = (
  region,
  { scroller = "panel", count = 8, given = 2, height = 240, top = 560, nameWidth = null, atHead = false } = {},
) => {
  const rowOf = (name) => {
    const row = document.createElement("div");
    row.className = "row";
    row.style.cssText = "height: 30px; display: flex; align-items: center; gap: 8px";
    const label = row.appendChild(document.createElement("span"));
    label.textContent = name;
    if (nameWidth) label.style.cssText = `width: ${nameWidth}px; flex: none`;
    const open = row.appendChild(document.createElement("button"));
    open.textContent = "Open";
    open.addEventListener("click", () => (region.dataset.picked = name));
    return row;
  };
  let next = 100;
  const giveAway = () => {
    const row = rowOf(`Item ${next++}`);
    if (!atHead) return region.rows.children[given].replaceWith(row);
    region.rows.prepend(row);
    region.rows.lastElementChild.remove();
  };

  const holder = region.appendChild(document.createElement("div"));
  region.rows = holder.appendChild(document.createElement("div"));
  for (let index = 0; index < count; index++) region.rows.appendChild(rowOf(`Item ${index}`));
  if (scroller === "panel") {
    holder.style.cssText = `height: ${height}px; width: 300px; overflow: auto`;
    holder.appendChild(document.createElement("div")).style.height = `${2 * height}px`;
    holder.addEventListener("scroll", () => holder.scrollTop > 0 && giveAway());
  } else {
    holder.style.cssText = `margin: ${top}px 0 3000px`;
    const onScroll = () => {
      if (window.scrollY <= 100) return;
      window.removeEventListener("scroll", onScroll);
      giveAway();
    };
    window.addEventListener("scroll", onScroll);
  }
};
