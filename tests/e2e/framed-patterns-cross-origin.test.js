// The framed patterns of framed-patterns.js, with the frame of another origin in the page's process.

import { testPatterns } from "./framed-patterns.js";

testPatterns("cross-origin");
