// The framed patterns of framed-patterns.js, with the frame of another site in a process of its own.

import { testPatterns } from "./framed-patterns.js";

testPatterns("cross-site");
