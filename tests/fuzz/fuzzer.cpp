// libFuzzer's two entry points. Changing bytes at random seldom leaves JSON well-formed, so the search would rarely get
// past the parser. An input that is JSON is therefore mostly changed as a tree.
#include "fuzzer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "json/writer.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace galvertine::fuzz {
namespace {

constexpr std::size_t kMaxTextGrowthBytes = 64;
// Beyond the limits on identifiers, node keys and most texts.
constexpr std::size_t kLongTextBytes = 600;
constexpr std::string_view kEdgeValues = R"([null, true, false, "", " ", "😀", [], {}, -1, 0, 1, 2, 3, 0.5, -0.0, 1e308,
    -1e308, 2147483648, 4294967296, 9223372036854775807, -9223372036854775808, 18446744073709551615])";

void collect_parts(json::Value& value, std::vector<json::Value*>& parts) {
  parts.push_back(&value);
  if (json::Array* array = value.if_array()) {
    for (json::Value& element : *array) collect_parts(element, parts);
  } else if (json::Object* object = value.if_object()) {
    for (json::Member& member : *object) collect_parts(member.value(), parts);
  }
}

// libFuzzer's own changes, which draw on the words that it has seen the code compare.
std::string mutate_bytes(std::string_view text) {
  std::string bytes(text);
  bytes.resize(text.size() + kMaxTextGrowthBytes);
  bytes.resize(LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(bytes.data()), text.size(), bytes.size()));
  return base::repair_utf8(bytes);
}

class JsonMutator {
 public:
  explicit JsonMutator(unsigned seed) : random_(seed) {}

  bool one_in(std::size_t count) { return below(count) == 0; }

  // Nothing unless the text is a JSON array or object.
  std::optional<std::string> mutate(std::string_view text) {
    json::Value root = parse_or_null(text);
    if (!root.is_structured()) return std::nullopt;
    std::vector<json::Value*> parts;
    collect_parts(root, parts);
    json::Value& part = *parts[below(parts.size())];
    part = changed(part, *parts[below(parts.size())]);
    return json::to_string(root);
  }

 private:
  std::size_t below(std::size_t count) { return random_() % count; }

  // `donor` is some other part of the same input.
  json::Value changed(const json::Value& part, const json::Value& donor) {
    static const json::Array edge_values = parse_or_null(kEdgeValues).as_array();
    if (one_in(6)) return donor;
    if (!one_in(4)) {
      if (part.is_array()) return changed_array(part.get_array(), donor);
      if (part.is_object()) return changed_object(part.get_object(), donor);
      if (part.is_string()) return json::Value(changed_text(part.get_string()));
      if (part.is_int64()) return json::Value(below(32));
    }
    return edge_values[below(edge_values.size())];
  }

  json::Array changed_array(json::Array array, const json::Value& donor) {
    if (array.empty() || one_in(4)) {
      array.push_back(donor);
    } else if (const json::Value* chosen = array.begin() + below(array.size()); one_in(2)) {
      array.erase(chosen);
    } else {
      array.insert(array.begin() + below(array.size() + 1), json::Value(*chosen));
    }
    return array;
  }

  json::Object changed_object(json::Object object, const json::Value& donor) {
    const std::string name(object.empty() ? "" : object.begin()[below(object.size())].key());
    if (one_in(2)) {
      object.erase(name);
    } else {
      object[mutate_bytes(name)] = donor;
    }
    return object;
  }

  // A text may hold JSON itself, as a nested session's message does.
  std::string changed_text(std::string_view text) {
    if (auto nested = mutate(text)) return *std::move(nested);
    return one_in(16) ? std::string(text).append(kLongTextBytes, 'x') : mutate_bytes(text);
  }

  std::minstd_rand random_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_input({reinterpret_cast<const char*>(data), size});
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned seed) {
  JsonMutator mutator(seed);
  const auto text = mutator.one_in(4) ? std::nullopt : mutator.mutate({reinterpret_cast<const char*>(data), size});
  if (!text || text->size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::ranges::copy(*text, data);
  return text->size();
}

}  // namespace galvertine::fuzz
