#include "perception/text_indexes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "async/combine.h"
#include "async/pool.h"
#include "browser_assets/page_scripts.h"
#include "json/record.h"
#include "json/view.h"

namespace galvertine::perception {
namespace {

using browser_assets::page_script_bundle;
using json::defaulted;
using json::field;

constexpr std::uint64_t kMaxIndexEntries = 2000;
// For one entry, and for all together.
constexpr std::uint64_t kMaxIndexTextChars = 2'000'000;

struct SearchBlobBundle {
  json::Object flat;
  json::Object sources;
  json::Object owner_names;
  json::Object neighbor_labels;
};

struct RawPageTextIndexEntry {
  std::string tag;
  std::string text;
  std::optional<std::string> heading;
  std::string selector;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::optional<bool> is_value;
};

// clang-format off
constexpr auto kSearchBlobBundle = json::lenient_record<SearchBlobBundle>("SearchBlobBundle",
    field("flat",               &SearchBlobBundle::flat),
    field("sources",            &SearchBlobBundle::sources),
    defaulted("ownerNames",     &SearchBlobBundle::owner_names),
    defaulted("neighborLabels", &SearchBlobBundle::neighbor_labels));

constexpr auto kPageTextIndexEntry = json::lenient_record<RawPageTextIndexEntry>("RawPageTextIndexEntry",
    field("tag",      &RawPageTextIndexEntry::tag),
    field("text",     &RawPageTextIndexEntry::text),
    field("heading",  &RawPageTextIndexEntry::heading),
    field("selector", &RawPageTextIndexEntry::selector),
    field("x",        &RawPageTextIndexEntry::x),
    field("y",        &RawPageTextIndexEntry::y),
    field("width",    &RawPageTextIndexEntry::width),
    field("height",   &RawPageTextIndexEntry::height),
    field("isValue",  &RawPageTextIndexEntry::is_value));
// clang-format on

// The bundle runs to megabytes: its parts are moved out of the page's answer, not copied.
std::optional<json::Object> read_search_bundle(json::Value answer) {
  auto bundle = kSearchBlobBundle(std::move(answer));
  if (!bundle) return std::nullopt;
  return json::Object{{"flat", std::move(bundle->flat)},
                      {"sources", std::move(bundle->sources)},
                      {"ownerNames", std::move(bundle->owner_names)},
                      {"neighborLabels", std::move(bundle->neighbor_labels)}};
}

json::Object page_text_entry_to_json(const RawPageTextIndexEntry& entry) {
  json::Object record{{"tag", entry.tag}, {"text", entry.text},   {"selector", entry.selector}, {"x", entry.x},
                      {"y", entry.y},     {"width", entry.width}, {"height", entry.height}};
  if (entry.heading != "") json::set_if_present(record, "heading", entry.heading);
  json::set_if_present(record, "isValue", entry.is_value);
  return record;
}

Task<std::optional<json::Value>> ask_for_search_bundle(const page_bridge::PageBridge& page,
                                                       const json::Array& elements) {
  json::Array request;
  for (const json::View element : elements) {
    if (const auto selector = element["selector"].string()) request.push_back(json::Object{{"selector", *selector}});
  }
  if (request.empty()) co_return std::nullopt;
  auto answer = co_await page.evaluate(page_script_bundle().search_bundle_script, std::move(request));
  if (!answer) co_return std::nullopt;
  co_return *std::move(answer);
}

Task<std::optional<json::Array>> collect_page_text_index(const page_bridge::PageBridge& page) {
  json::Object request{{"maxEntries", kMaxIndexEntries},
                       {"maxTextChars", kMaxIndexTextChars},
                       {"maxTotalTextChars", kMaxIndexTextChars}};
  const auto answer = co_await page.evaluate(page_script_bundle().page_text_index_script, std::move(request));
  if (!answer) co_return std::nullopt;
  const auto entries = json::read<std::vector<RawPageTextIndexEntry>>(*answer, kPageTextIndexEntry);
  if (!entries || entries->empty()) co_return std::nullopt;
  co_return json::array_of(*entries, page_text_entry_to_json);
}

}  // namespace

Task<TextIndexes> collect_text_indexes(const page_bridge::PageBridge& page, const json::Array& elements) {
  auto bundle = co_await ask_for_search_bundle(page, elements);
  // The bundle is read on the pool while the page's index is asked for; the one asks nothing of the other.
  auto reading = async::run_on_pool([answer = std::move(bundle)]() mutable {
    return answer ? read_search_bundle(*std::move(answer)) : std::nullopt;
  });
  auto [search_bundle, page_text_index] = co_await async::join(std::move(reading), collect_page_text_index(page));
  co_return TextIndexes{std::move(search_bundle), std::move(page_text_index)};
}

}  // namespace galvertine::perception
