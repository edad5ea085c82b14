// For the pages that build their widgets in script: an element of `tag` with `properties` set and `children` in it.
export function element(tag, properties = {}, ...children) {
  const made = Object.assign(document.createElement(tag), properties);
  made.append(...children);
  return made;
}
