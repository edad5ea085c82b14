#include "perception/screenshot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <spng.h>
#include <turbojpeg.h>

#include "async/pool.h"
#include "base/encoding.h"

namespace galvertine::perception {
namespace {

constexpr std::string_view kDataUrlPrefix = "data:image/jpeg;base64,";
constexpr int kJpegQuality = 95;
constexpr std::uint32_t kMaxSidePx = 65'535;
constexpr std::size_t kMaxDecodedBytes = 128 * 1024 * 1024;
constexpr std::size_t kBytesPerPixel = 4;

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;
};

std::optional<RgbaImage> decode_png(std::string_view png) {
  const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> decoder(spng_ctx_new(0), spng_ctx_free);
  spng_ihdr header{};
  std::size_t stored_bytes = 0;
  if (!decoder || spng_set_image_limits(decoder.get(), kMaxSidePx, kMaxSidePx) != 0 ||
      spng_set_png_buffer(decoder.get(), png.data(), png.size()) != 0 || spng_get_ihdr(decoder.get(), &header) != 0 ||
      spng_decoded_image_size(decoder.get(), SPNG_FMT_PNG, &stored_bytes) != 0) {
    return std::nullopt;
  }
  if (header.bit_depth != 8 || header.color_type == SPNG_COLOR_TYPE_INDEXED || stored_bytes > kMaxDecodedBytes) {
    return std::nullopt;
  }
  RgbaImage image{static_cast<int>(header.width), static_cast<int>(header.height),
                  std::vector<unsigned char>(kBytesPerPixel * header.width * header.height)};
  if (spng_decode_image(decoder.get(), image.pixels.data(), image.pixels.size(), SPNG_FMT_RGBA8, 0) != 0) {
    return std::nullopt;
  }
  return image;
}

void composite_over_white(RgbaImage& image) {
  constexpr unsigned kFull = 255;
  for (std::size_t at = 0; at < image.pixels.size(); at += kBytesPerPixel) {
    unsigned char* const pixel = &image.pixels[at];
    const unsigned alpha = pixel[3];
    if (alpha == kFull) continue;
    for (int channel = 0; channel < 3; ++channel) {
      pixel[channel] =
          static_cast<unsigned char>((pixel[channel] * alpha + kFull * (kFull - alpha) + kFull / 2) / kFull);
    }
  }
}

std::optional<std::string> encode_jpeg(const RgbaImage& image) {
  const std::unique_ptr<void, decltype(&tjDestroy)> encoder(tjInitCompress(), tjDestroy);
  if (!encoder) return std::nullopt;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  const int status = tjCompress2(encoder.get(), image.pixels.data(), image.width, /*pitch=*/0, image.height, TJPF_RGBX,
                                 &bytes, &size, TJSAMP_444, kJpegQuality, TJFLAG_ACCURATEDCT);
  const std::unique_ptr<unsigned char, decltype(&tjFree)> owned(bytes, tjFree);
  if (status != 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

Task<std::optional<std::string>> to_data_url(page_bridge::PageTask<std::string> shot) {
  auto png = co_await std::move(shot);
  if (!png) co_return std::nullopt;
  co_return co_await async::run_on_pool([bytes = *std::move(png)]() -> std::optional<std::string> {
    const auto jpeg = png_to_jpeg(bytes);
    if (!jpeg) return std::nullopt;
    return std::string(kDataUrlPrefix) + base::base64_encode(*jpeg);
  });
}

}  // namespace

std::optional<std::string> png_to_jpeg(std::string_view png) {
  auto image = decode_png(png);
  if (!image) return std::nullopt;
  composite_over_white(*image);
  return encode_jpeg(*image);
}

Task<std::optional<std::string>> take_screenshot(const page_bridge::PageHandleBridge& page) {
  if (auto url = co_await to_data_url(page.capture_screenshot_cdp())) co_return url;
  co_return co_await to_data_url(page.page_screenshot());
}

}  // namespace galvertine::perception
