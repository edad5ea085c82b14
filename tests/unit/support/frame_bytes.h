// A whole frame as the wire writes it, for tests that read frames from bytes.
#pragma once

#include <string>

#include "protocol/wire/frame.h"

namespace galvertine::testing {

inline std::string frame_bytes(const protocol::TransportFrame& frame) {
  return protocol::bytes_before_attachment(frame) + frame.attachment;
}

}  // namespace galvertine::testing
