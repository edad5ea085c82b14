// What is asked and answered when a capture window opens and closes.
#pragma once

#include <cstdint>

namespace galvertine::page_settle {

enum class CapturePurpose : std::uint8_t { Action, Observation };

enum class TraceAdmission : std::uint8_t {
  // With the browser's trace, or with no need of one.
  Admitted,
  // Another capture holds the trace. The action is dispatched all the same, and the page is given longer to settle.
  AdmittedWithoutTrace,
  // The action must not be dispatched.
  Refused,
};

enum class CleanupWait : std::uint8_t { Completed, TimedOut };

}  // namespace galvertine::page_settle
