// The members of a team, for the pages of virtualised lists: "Person 0000" and on, each with a few lines about them
// (none to three, so that the rows are of varied heights), and what a user has done to each member.
//
// `members` holds the members' numbers in the order shown. `pressed` lists what was pressed or toggled, as
// "Edit Person 0042", "Profile Person 0042", "Select Person 0042 on" (or "off"); `notes` and `names` hold what was
// typed into a member's note field and into the editor that a click on a member's name opens, by member number.
// `leave(number)` takes a member from the list, whose later members then each show one row up; a page renders anew
// from `onChange`.
window.team = {
  members: [],
  pressed: [],
  notes: {},
  names: {},
  selected: new Set(),
  onChange: () => {},
  join(count) {
    this.members = Array.from({ length: count }, (_, number) => number);
  },
  leave(number) {
    this.members = this.members.filter((member) => member !== number);
    this.onChange();
  },
  nameOf(number) {
    return this.names[number] ?? `Person ${String(number).padStart(4, "0")}`;
  },
  bioOf(number) {
    return Array.from(
      { length: (number * 7) % 4 },
      (_, line) =>
        `Line ${line + 1} about member ${number}: works on ${["search", "billing", "maps"][(number + line) % 3]}.`,
    );
  },
  toggle(number, on) {
    if (on) this.selected.add(number);
    else this.selected.delete(number);
    this.pressed.push(`Select ${this.nameOf(number)} ${on ? "on" : "off"}`);
  },
};
