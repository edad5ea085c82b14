// The framed patterns of framed-patterns.js, with the frame of the page's own origin.

import { testPatterns } from "./framed-patterns.js";

testPatterns("same-origin");
