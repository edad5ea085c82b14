// The life of the process: its standard streams, logging, the event loop and the exit status.
#pragma once

namespace galvertine::runtime {

// Serves the SDK on standard input and output until the connection ends, for whatever reason, and exits with status 0.
// A task that ends abnormally ends the process at once, with status 1.
[[noreturn]] void runtime_main();

}  // namespace galvertine::runtime
