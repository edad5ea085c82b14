// gzip in both directions. Failures carry zlib's own words.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <zlib.h>

#include "base/result.h"
#include "json/sink.h"

namespace galvertine::service_client {

// Compresses what it is given and passes that on, holding no more than one buffer, which it wipes.
class GzipSink final : public json::Sink {
 public:
  explicit GzipSink(json::Sink& output);
  GzipSink(const GzipSink&) = delete;
  GzipSink& operator=(const GzipSink&) = delete;
  ~GzipSink() override;

  void append(std::string_view bytes) override;

  // Ends the stream, and reports any failure since it began.
  Result<void, std::string> finish();

 private:
  static constexpr std::size_t kBufferBytes = 32 * 1024;

  void compress(std::string_view bytes, int flush_mode);

  json::Sink& output_;
  z_stream stream_{};
  gz_header header_{};
  int status_;
  std::array<char, kBufferBytes> buffer_;
};

// Stops once it has `max_bytes` of output, without reading the rest of the stream.
Result<std::string, std::string> gunzip_prefix(std::string_view compressed, std::size_t max_bytes);

}  // namespace galvertine::service_client
