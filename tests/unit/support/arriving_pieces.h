// A text that arrives a few bytes at a time, as a frame does, for the readers that take a text in pieces.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/parse.h"

namespace galvertine::testing {

// Hands its text over `piece` bytes at a time.
class ArrivingPieces final : public json::ArrivingText {
 public:
  ArrivingPieces(std::string_view text, std::size_t piece) : text_(text), piece_(piece) {}
  std::string_view after(std::size_t offset) override { return text_.substr(offset, piece_); }
  std::string_view whole() const override { return text_; }

 private:
  std::string_view text_;
  std::size_t piece_;
};

}  // namespace galvertine::testing
