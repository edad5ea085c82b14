// Names the type of a Playwright object by what it can do: the class names of Playwright's bundle are mangled.

/** Each kind with a method that no later kind has. */
const TELLING_METHODS = [
  ["Page", "mainFrame"],
  ["Frame", "childFrames"],
  ["Locator", "elementHandle"],
  ["FrameLocator", "frameLocator"],
  ["ElementHandle", "contentFrame"],
  ["JSHandle", "jsonValue"],
  ["BrowserContext", "newCDPSession"],
  ["Browser", "newContext"],
  ["BrowserType", "launch"],
  ["CDPSession", "detach"],
  ["Mouse", "wheel"],
  ["Keyboard", "insertText"],
  ["Response", "statusText"],
];

export function kindOf(object) {
  if (typeof object === "function") return "Function";
  return TELLING_METHODS.find(([, method]) => typeof object?.[method] === "function")?.[0] ?? "Object";
}
