/** Whether the frame's document is closed to the document that holds it, as one of another origin is. */
export default function () {
  return window.frameElement === null;
}
