/** `block` is "nearest", "center", "start" or "end". */
export default function (element, block) {
  element.scrollIntoView({ block, inline: block === "center" ? "center" : "nearest", behavior: "instant" });
}
