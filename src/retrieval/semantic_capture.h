// Reads every frame of a page as text, one frame after the other.
//
// A child frame in which the script fails costs only that frame. A capture that raced a navigation, a detach, a crash
// or a close is never returned: it fails as interrupted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "retrieval/retrieval_page_bridge.h"
#include "retrieval/semantic_records.h"

namespace galvertine::retrieval {

// The most source text taken from one frame, in UTF-16 code units.
inline constexpr std::uint64_t kCharGuard = 120'000;

struct SemanticFrameCapture {
  // A description only: its references belong to the bridge.
  protocol::PageCaptureFrame frame;
  // Or the text of the script's failure.
  Result<RawSemanticCapture, std::string> capture;
};

struct SemanticPageCapture {
  std::string url;
  // The main frame first.
  std::vector<SemanticFrameCapture> frames;
};

CaptureTask<SemanticPageCapture> capture_semantic_dom(const RetrievalPageBridge& bridge);

}  // namespace galvertine::retrieval
