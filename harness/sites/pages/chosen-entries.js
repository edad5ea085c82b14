// Records every click of a menu page in `window.clicked`, by the text of its button, and shows the last entry chosen.

window.clicked = [];
document.addEventListener("click", (event) => {
  // The element pressed, also inside a component's shadow root.
  const [pressed] = event.composedPath();
  const button = pressed.closest?.("button");
  window.clicked.push(button ? button.textContent : pressed.tagName);
  if (button) document.getElementById("chosen").textContent = button.textContent;
});
