/*
 * Turns the compact transport back into the keyed text by writing it afresh, front to back.
 * materialize_compact_snapshot splits the input into raw members, checks the versions and pairs
 * keys with records. Materializer then writes the nodes, the two indexes and the members copied
 * verbatim, putting a key wherever the input refers to a node by index. ReadRecords follows behind
 * and releases input that has been written out, so the records can be gone through only once and
 * in order. A failed check gives up the whole result.
 */
#include "page_scan/snapshot/compact_snapshot.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/memory.h"
#include "json/raw.h"
#include "page_scan/snapshot/node_fields.h"
#include "page_scan/snapshot/snapshot.h"

namespace galvertine::page_scan {
namespace {

using json::RawMember;

constexpr std::uint64_t kEncodingVersion = 1;
// The two index members and eight verbatim ones, plus snapshotVersion,
// nodeIdentityEncodingVersion, nodes and nodeKeys: 2 + 8 + 4 = 14. A member added to the format
// changes this number as well.
constexpr std::size_t kMemberCount = 14;
// Both in the order of the plain snapshot.
constexpr std::array<std::string_view, 2> kIndexMembers{"selToKey", "pathToKey"};
constexpr std::array<std::string_view, 8> kVerbatimMembers{
    "collidingSelectors", "viewport",    "docListeners",  "docOnclickFn",
    "winListeners",       "winPwMarker", "propertyGraph", "graphStats",
};

std::optional<std::vector<RawMember>> unique_members(std::string_view object) {
  auto members = json::raw_members(object);
  if (!members || !json::has_unique_names(*members)) return std::nullopt;
  return members;
}

// The records under their keys.
std::optional<std::vector<RawMember>> read_nodes(std::string_view key_list, std::string_view record_list) {
  const auto keys = json::raw_elements(key_list);
  const auto records = json::raw_elements(record_list);
  // An index stands for a place in both lists, so unequal lengths would leave a key or a record
  // without a partner.
  if (!keys || !records || keys->size() != records->size()) return std::nullopt;
  std::vector<RawMember> nodes;
  nodes.reserve(keys->size());
  for (std::size_t index = 0; index < keys->size(); ++index) {
    const auto key = json::raw_string((*keys)[index]);
    if (!key || key->empty()) return std::nullopt;
    nodes.push_back({*key, (*records)[index]});
  }
  // Two nodes under one key would put a repeated member into the output.
  if (!json::has_unique_names(nodes)) return std::nullopt;
  return nodes;
}

// The records of the compact text, which are read once and in order: what has been read is given back to the system.
class ReadRecords {
 public:
  // `records` must lie within `compact`; going by way of compact.data() gives a writable pointer
  // to the same place.
  ReadRecords(std::span<char> compact, std::string_view records)
      : let_go_(compact.data() + (records.data() - compact.data())) {}

  // Everything before `end`, within the records, has been read.
  void read_to(std::string_view record) {
    char* const end = let_go_ + (record.data() + record.size() - let_go_);
    // Records of 300 KiB each are released when the fourth brings the stretch to 1200 KiB. The
    // return value is where the next stretch begins, and a last stretch shorter than the step is
    // not released.
    if (end - let_go_ >= kLetGoBytes) let_go_ = base::release_pages(let_go_, end);
  }

 private:
  // Given back in steps of at least this much, each one call to the system.
  static constexpr std::ptrdiff_t kLetGoBytes = 1024 * 1024;

  char* let_go_;
};

// Each step answers whether what it wrote was valid.
class Materializer {
 public:
  Materializer(std::vector<RawMember> nodes, std::size_t length, ReadRecords read)
      : nodes_(std::move(nodes)), length_(length), read_(read) {
    // Reserves the whole announced length at once, so the caller has to have bounded it
    // beforehand.
    text_.reserve(length);
  }

  std::optional<std::string> write(std::span<const RawMember> members) && {
    // has_keyed_shape holds the finished text to kSnapshotVersion, so the 3 written here has to
    // change with that constant.
    text_ += R"({"snapshotVersion":3,"nodes":{)";
    for (std::size_t index = 0; index < nodes_.size(); ++index) {
      if (!write_node(index)) return std::nullopt;
      // Has to follow write_node, which reads the record straight from the input.
      read_.read_to(nodes_[index].value);
    }
    text_ += '}';
    for (const std::string_view name : kIndexMembers) {
      json::begin_raw_member(text_, name);
      if (!write_index(json::find_raw(members, name))) return std::nullopt;
    }
    for (const std::string_view name : kVerbatimMembers) {
      const std::string_view value = json::find_raw(members, name);
      if (value.empty()) return std::nullopt;
      json::begin_raw_member(text_, name);
      text_ += value;
    }
    text_ += '}';
    // The checks along the way stop a text that grows too long; this one also catches a text that
    // ends up too short.
    if (text_.size() != length_) return std::nullopt;
    return std::move(text_);
  }

 private:
  bool write_node(std::size_t index) {
    const auto fields = unique_members(nodes_[index].value);
    if (!fields) return false;
    json::begin_raw_member(text_, nodes_[index].name);
    text_ += '{';
    if (!std::ranges::all_of(*fields, [&](const RawMember& field) { return write_field(field, index); })) return false;
    text_ += '}';
    return true;
  }

  bool write_field(const RawMember& field, std::size_t own_index) {
    json::begin_raw_member(text_, field.name);
    // A node's own key has to be its place in the list: the record at index 5 must carry 5.
    if (field.name == "key") return json::raw_uint64(field.value) == own_index && write_key(field.value);
    // A null reference names no node and falls through to the plain copy below.
    if (is_node_reference(field.name) && field.value != "null") return write_key(field.value);
    if (is_node_list(field.name)) return write_keys(field.value);
    text_ += field.value;
    return text_.size() <= length_;
  }

  bool write_keys(std::string_view list) {
    const auto indexes = json::raw_elements(list);
    if (!indexes) return false;
    text_ += '[';
    for (const std::string_view index : *indexes) {
      json::begin_raw_element(text_);
      if (!write_key(index)) return false;
    }
    text_ += ']';
    return true;
  }

  bool write_index(std::string_view object) {
    const auto entries = unique_members(object);
    if (!entries) return false;
    text_ += '{';
    for (const RawMember& entry : *entries) {
      json::begin_raw_member(text_, entry.name);
      if (!write_key(entry.value)) return false;
    }
    text_ += '}';
    return true;
  }

  // Only here can the text outgrow its source, so the length is checked at every key.
  bool write_key(std::string_view raw_index) {
    // With two nodes, 0 and 1 are valid and 2 is refused. Only the name is used, since the record
    // of the node referred to may already have been released.
    const auto index = json::raw_uint64(raw_index);
    if (!index || *index >= nodes_.size()) return false;
    json::append_raw_string(text_, nodes_[*index].name);
    return text_.size() <= length_;
  }

  std::vector<RawMember> nodes_;
  std::size_t length_;
  ReadRecords read_;
  std::string text_;
};

}  // namespace

std::optional<std::string> materialize_compact_snapshot(std::span<char> compact, std::size_t legacy_bytes) {
  // Every known member is required below, so the count leaves no room for a repeated or an unknown one.
  const auto members = json::raw_members(std::string_view(compact.data(), compact.size()));
  if (!members || members->size() != kMemberCount) return std::nullopt;
  const auto member = [&](std::string_view name) { return json::find_raw(*members, name); };
  if (json::raw_uint64(member("snapshotVersion")) != kSnapshotVersion) return std::nullopt;
  if (json::raw_uint64(member("nodeIdentityEncodingVersion")) != kEncodingVersion) return std::nullopt;

  const std::string_view records = member("nodes");
  auto nodes = read_nodes(member("nodeKeys"), records);
  if (!nodes) return std::nullopt;
  return Materializer(*std::move(nodes), legacy_bytes, ReadRecords(compact, records)).write(*members);
}

}  // namespace galvertine::page_scan
