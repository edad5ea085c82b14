/*
 * Compresses a stream piece by piece into another sink, and decompresses a buffer up to a limit.
 * GzipSink keeps zlib's latest status: once that is not Z_OK, further input is ignored, and finish
 * tells a proper end from a failure. Without finish the output is incomplete, because zlib holds
 * data back until then.
 */
#include "service_client/sealing/gzip.h"

#include <algorithm>

#include <openssl/crypto.h>

#include "base/numbers.h"
#include "base/scope_exit.h"

namespace galvertine::service_client {
namespace {

constexpr int kCompressionLevel = 6;
// Adding 16 to the window bits makes zlib write and expect a gzip wrapper instead of its own.
constexpr int kGzipWindowBits = MAX_WBITS + 16;
constexpr int kMemoryLevel = 8;
constexpr int kUnknownOperatingSystem = 255;
constexpr std::size_t kFirstInflateBytes = 16 * 1024;

// zlib counts in 32 bits, and only reads through its input pointer.
void feed(z_stream& stream, std::string_view bytes) {
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = base::saturating_cast<uInt>(bytes.size());
}

void aim(z_stream& stream, char* output, std::size_t size) {
  stream.next_out = reinterpret_cast<Bytef*>(output);
  stream.avail_out = base::saturating_cast<uInt>(size);
}

std::string describe(const z_stream& stream, int status) {
  return stream.msg ? stream.msg : zError(status);
}

}  // namespace

GzipSink::GzipSink(json::Sink& output)
    : output_(output),
      status_(
          deflateInit2(&stream_, kCompressionLevel, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY)) {
  header_.os = kUnknownOperatingSystem;
  // zlib keeps a pointer to the header until it is written, so header_ must live as long as the
  // stream.
  if (status_ == Z_OK) status_ = deflateSetHeader(&stream_, &header_);
}

GzipSink::~GzipSink() {
  deflateEnd(&stream_);
  OPENSSL_cleanse(buffer_.data(), buffer_.size());
}

void GzipSink::append(std::string_view bytes) {
  compress(bytes, Z_NO_FLUSH);
}

Result<void, std::string> GzipSink::finish() {
  compress({}, Z_FINISH);
  if (status_ != Z_STREAM_END) return fail(describe(stream_, status_));
  return {};
}

void GzipSink::compress(std::string_view bytes, int flush_mode) {
  while (status_ == Z_OK && (!bytes.empty() || flush_mode == Z_FINISH)) {
    feed(stream_, bytes);
    aim(stream_, buffer_.data(), buffer_.size());
    const uInt offered = stream_.avail_in;
    status_ = deflate(&stream_, flush_mode);
    // Drops what zlib took rather than what was passed in: feed may offer less than everything,
    // and a full buffer stops deflate early.
    bytes.remove_prefix(offered - stream_.avail_in);
    output_.append({buffer_.data(), buffer_.size() - stream_.avail_out});
  }
}

Result<std::string, std::string> gunzip_prefix(std::string_view compressed, std::size_t max_bytes) {
  z_stream stream{};
  int status = inflateInit2(&stream, kGzipWindowBits);
  const base::ScopeExit end([&] { inflateEnd(&stream); });
  feed(stream, compressed);

  std::string text;
  while (status == Z_OK && stream.total_out < max_bytes) {
    // Grows to 16, 32, 64 KiB and so on, up to max_bytes. Resizing may move the text, so the
    // output pointer is set again each round.
    text.resize(std::min(max_bytes, std::max(kFirstInflateBytes, 2 * text.size())));
    aim(stream, text.data() + stream.total_out, text.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
  }
  // Input that ends early leads to a round without progress, which zlib reports as Z_BUF_ERROR.
  // Z_OK at this point means that max_bytes was reached.
  if (status == Z_BUF_ERROR) return fail("unexpected end of stream");
  if (status != Z_OK && status != Z_STREAM_END) return fail(describe(stream, status));
  text.resize(stream.total_out);
  return text;
}

}  // namespace galvertine::service_client
