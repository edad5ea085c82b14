const isFilled = (text) => typeof text === "string" && text.length > 0;

/** Called on an element: its value, else the text of an editable one, else null. */
export default function () {
  const { value } = this;
  if (isFilled(value)) return value;
  const text = this.isContentEditable === true ? this.innerText : null;
  return isFilled(text) ? text : null;
}
