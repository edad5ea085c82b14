/*
 * Chooses which actions of a batch get an entry, and answers questions about the evidence gathered
 * on them. The order of the entries is that of the batch, and the later queries rely on it: the
 * page after one action is the snapshot taken before the next, and the final capture closes the
 * last interval.
 */
#include "action_observation/batch_evidence.h"

#include <algorithm>

namespace galvertine::action_observation {
namespace {

constexpr std::size_t kMaxActionsWithSnapshots = 8;

ActionCategory category_of(const actions::ExecutionAction& action) {
  using actions::is_any_of;
  if (is_any_of<actions::Click>(action)) return ActionCategory::Click;
  if (is_any_of<actions::TypeText>(action)) return ActionCategory::TypeText;
  if (is_any_of<actions::Drag>(action)) return ActionCategory::Drag;
  if (is_any_of<actions::Scroll, actions::ScrollViewport>(action)) return ActionCategory::Scroll;
  if (is_any_of<actions::SelectOption>(action)) return ActionCategory::SelectOption;
  // Whatever matched none of the tests above counts as navigation, including any new kind of
  // action that is not given a test.
  return ActionCategory::Navigation;
}

}  // namespace

std::vector<ObservedActionEntry> make_entries(std::span<const actions::BatchAction> batch) {
  std::vector<ObservedActionEntry> entries;
  for (const auto& [ref, action] : batch) {
    if (!actions::is_browser_action(action)) continue;
    ObservedActionEntry entry{
        .ref = ref, .kind = std::string(actions::kind_name(action)), .category = category_of(action)};
    if (const actions::ExecutionTarget* target = actions::primary_target(action)) {
      entry.selector = target->selector;
      if (entry.scrolls_viewport()) entry.scroll_container_text = target->label;
      if (entry.category != ActionCategory::Scroll) {
        // Skips the entry altogether, as it has not been appended yet. A click with an empty
        // selector is dropped, while a scroll with one stays, and so does an action that has no
        // primary target.
        if (entry.selector.empty()) continue;
        entry.input_label = target->input_label;
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The result points into `entries` and is invalid once that vector grows. It is null for a ref
// that `make_entries` passed over.
ObservedActionEntry* BatchEvidence::find(ActionRef ref) {
  const auto found = std::ranges::find(entries, ref, &ObservedActionEntry::ref);
  return found == entries.end() ? nullptr : &*found;
}

// True for 2 to 8 entries; 1 and 9 both give false.
bool BatchEvidence::takes_action_snapshots() const {
  return entries.size() > 1 && entries.size() <= kMaxActionsWithSnapshots;
}

// With an unknown fate, an unchanged URL is taken as a sign of the same document. The result is
// also null when there is no final capture.
const PageSnapshot* BatchEvidence::comparable_capture() const {
  const bool is_same_document =
      document == DocumentFate::Kept || (document == DocumentFate::Unknown && final_url == begin_url);
  return is_same_document ? final_capture.get() : nullptr;
}

std::optional<SnapshotInterval> BatchEvidence::interval(std::size_t position) const {
  const PageSnapshot* last = comparable_capture();
  if (!last) return std::nullopt;
  // The baseline is dereferenced here, so it must be set by now.
  if (entries.size() == 1) return SnapshotInterval{*baseline, *last};
  if (!std::ranges::all_of(entries, [](const auto& entry) { return entry.snapshot != nullptr; })) return std::nullopt;
  // With three entries, position 1 gives snapshots 1 and 2, and position 2 gives snapshot 2 and
  // the final capture. The interval holds references, so the snapshots must outlive it.
  return SnapshotInterval{*entries[position].snapshot,
                          position + 1 < entries.size() ? *entries[position + 1].snapshot : *last};
}

bool BatchEvidence::is_targeted_again(std::size_t position) const {
  return std::ranges::count(std::span(entries).subspan(position + 1), entries[position].target_node_id,
                            &ObservedActionEntry::target_node_id) > 0;
}

}  // namespace galvertine::action_observation
