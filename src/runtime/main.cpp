/*
 * Starts the process by handing control straight to runtime_main, without command-line arguments.
 */
#include "runtime/process.h"

int main() {
  galvertine::runtime::runtime_main();
}
