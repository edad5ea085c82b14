// Records every click of a menu page in `window.clicked`, by the text of its button, and shows the last entry chosen.

window.clicked = [];
document.addEventListener("click", (event) => {
  const button = event.target.closest("button");
  window.clicked.push(button ? button.textContent : event.target.tagName);
  if (button) document.getElementById("chosen").textContent = button.textContent;
});
