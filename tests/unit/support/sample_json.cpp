/*
 * Builds the text by appending nodes until it reaches the size asked for, then closes the array
 * and the object. A generator with a fixed seed picks roles, names and positions.
 */
#include "support/sample_json.h"

#include <array>
#include <iterator>
#include <random>

#include <fmt/format.h>

namespace galvertine::testing {

std::string sample_accessibility_tree(std::size_t min_bytes) {
  constexpr std::array kRoles = {"generic", "StaticText", "link", "listitem", "button", "heading", "cell"};
  // Includes a multi-byte character and escaped quotes, so that names are not all plain ASCII.
  constexpr std::array kWords = {"order",  "price", "the",         "of",       "Add",
                                 "basket", "café",  "\\\"new\\\"", "delivery", "2024"};
  std::mt19937 random(1);
  const auto pick = [&](const auto& choices) { return choices[random() % choices.size()]; };

  std::string text = R"({"nodes":[)";
  // Ids form a binary tree: node 5 has parent 2 and children 10 and 11. The last nodes name
  // children that are not in the text.
  for (std::size_t id = 1; text.size() < min_bytes; ++id) {
    std::string name;
    for (auto words = random() % 9; words > 0; --words) name += fmt::format("{} ", pick(kWords));
    fmt::format_to(
        std::back_inserter(text),
        R"({{"nodeId":"{0}","ignored":false,"role":{{"type":"role","value":"{1}"}},)"
        R"("name":{{"type":"computedString","value":"{2}","sources":[{{"type":"relatedElement",)"
        R"("attribute":"aria-labelledby"}},{{"type":"contents"}}]}},"properties":[{{"name":"focusable",)"
        R"("value":{{"type":"booleanOrUndefined","value":true}}}}],"parentId":"{3}","childIds":["{4}","{5}"],)"
        R"("backendDOMNodeId":{0},"top":{6}}},)",
        id, pick(kRoles), name, id / 2, 2 * id, 2 * id + 1, static_cast<double>(random() % 1'000'000) / 64);
  }
  // Replaces the comma that the last node left.
  text.back() = ']';
  return text + '}';
}

}  // namespace galvertine::testing
