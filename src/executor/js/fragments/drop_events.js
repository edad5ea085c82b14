/** Plays an HTML drag and drop, which a real pointer gesture does not always start. */
export function dispatchDragAndDrop(source, target, { start, end }) {
  const dataTransfer = new DataTransfer();
  const fire = (element, type, { x, y }) =>
    element.dispatchEvent(
      new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer, clientX: x, clientY: y }),
    );
  fire(source, "dragstart", start);
  for (const type of ["dragenter", "dragover", "drop"]) fire(target, type, end);
  fire(source, "dragend", end);
}
