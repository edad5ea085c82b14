// Pieces of the markup that test pages are written in.

/** `text` written as the value of a double-quoted attribute, such as a frame's `srcdoc`. */
export const asAttributeValue = (text) => text.replaceAll("&", "&amp;").replaceAll('"', "&quot;");
