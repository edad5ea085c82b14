// The scripts that scan a page, and the container symbol under which all page scripts keep their state.
//
// The bundle is built on first use, never changes, and may be read from any thread. The three bootstraps are
// statements for "addInitScript". Every other script is one function expression of at most one JSON argument, without
// a trailing semicolon or comment.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace galvertine::browser_assets {

struct PageScriptBundle {
  // "aq7-" and 24 random hexadecimal digits. A window's container object is `window[Symbol.for(container_symbol)]`.
  std::string container_symbol;

  std::string action_bootstrap_script;
  std::string shadow_bootstrap_script;
  std::string selector_bootstrap_script;

  std::string snapshot_codec_script;      // {op, cands, PROPS, compactTransport}
  std::string candidate_snapshot_script;  // {cands, PROPS}
  std::string selector_snapshot_script;   // {sels, PROPS}
  // The scan request, with {seenPathsFrom, seenPathsAdded} for seenPathsList: the page keeps the first paths; answers
  // {seenPathsUnknown: true} when it does not keep as many.
  std::string unified_collector_script;
  std::string dom_native_cloak_script;     // true or false
  std::string collector_arm_script;        // {disableLiveLocalization}
  std::string page_geometry_script;        // {hostManaged}
  std::string post_scan_probe_script;      // {useBodyScroll}
  std::string collector_prepare_script;    // no argument
  std::string capture_lock_settle_script;  // {captureLock, settleMs}
  std::string scroll_step_script;          // {x, y, useBodyScroll, dispatchScroll}
  std::string scroll_restore_script;       // {x, y, useBodyScroll, hostManaged}
  std::string wheel_point_script;          // no argument
  std::string collector_teardown_script;   // no argument
  std::string collector_resized_script;    // {useBodyScroll}
  std::string selector_count_script;       // a selector
  std::string search_bundle_script;        // [{selector, isSelf}]
  std::string page_text_index_script;      // {maxEntries, maxTextChars, maxTotalTextChars}

  // Evaluated on a frame's owner element; answers {path, contentMap}, the map where the owner gives one.
  std::string element_path_script;
  // No argument; answers whether the document, or one of its frames that it can reach, may hold shadow roots that its
  // shadow registry lacks.
  std::string declared_shadow_roots_script;
  // Called through CDP on a document, with the number of its shadow roots and maybe the roots; answers whether its
  // registry holds them all.
  std::string adopt_shadow_roots_script;

  // The init scripts of every browser context, in the order in which they must be added.
  [[nodiscard]] std::array<std::string_view, 3> bootstrap_scripts() const {
    return {action_bootstrap_script, shadow_bootstrap_script, selector_bootstrap_script};
  }
};

[[nodiscard]] const PageScriptBundle& page_script_bundle();

// An embedded script of another module, with this process's container symbol in place of every placeholder.
[[nodiscard]] std::string with_container_symbol(std::string_view script);

}  // namespace galvertine::browser_assets
