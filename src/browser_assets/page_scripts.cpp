/*
 * Puts one random symbol name, drawn once per process, into page scripts in place of a fixed
 * placeholder. A finished text is reached by two roads: page_script_bundle() makes all of its
 * scripts on its first call, while an EmbeddedScript makes its own on its first text() and
 * remembers where it lies. Both go through with_container_symbol() and so share the name, which
 * lets scripts that are sent separately find the same object in a page.
 */
#include "browser_assets/page_scripts.h"

#include <deque>
#include <mutex>

#include "base/encoding.h"
#include "base/random.h"
#include "base/text.h"
#include "browser_assets/embedded_script.h"
#include "browser_assets/embedded_scripts.h"

namespace galvertine::browser_assets {
namespace {

constexpr std::string_view kSymbolPlaceholder = "__GALVERTINE_CONTAINER_SYMBOL_AQ7__";
constexpr std::size_t kSymbolRandomBytes = 12;

// Drawn on the first call and then fixed: a second value would cut later scripts off from what
// earlier ones stored.
const std::string& container_symbol() {
  static const std::string symbol = "aq7-" + base::hex_encode(base::random_bytes(kSymbolRandomBytes));
  return symbol;
}

// Makes the text call the function when it is evaluated: `() => {}` becomes `(() => {})()`. A
// trailing semicolon in the script would land inside the parentheses and be a syntax error.
std::string as_statement(std::string_view function) {
  return "(" + with_container_symbol(function) + ")()";
}

}  // namespace

std::string with_container_symbol(std::string_view script) {
  return base::replace_all(script, kSymbolPlaceholder, container_symbol());
}

// Once the pointer is set, a call takes no lock. A copy of the object made after that shares the
// string; one made earlier prepares its own.
std::string_view EmbeddedScript::text() const {
  if (const std::string* text = text_.load(std::memory_order_acquire)) return *text;
  // The texts live as long as the process; a deque never moves them.
  static std::mutex preparing;
  static std::deque<std::string> texts;
  const std::lock_guard lock(preparing);
  // Another thread may have made the text while this one waited for the lock. Relaxed is enough
  // here, as the mutex already orders the two.
  if (const std::string* text = text_.load(std::memory_order_relaxed)) return *text;
  const std::string& text = texts.emplace_back(with_container_symbol(joined_));
  // Pairs with the acquire load above, so that a thread which sees the pointer without locking
  // also sees the finished string.
  text_.store(&text, std::memory_order_release);
  return text;
}

const PageScriptBundle& page_script_bundle() {
  static const PageScriptBundle bundle{
      .container_symbol = container_symbol(),
      .action_bootstrap_script = as_statement(js::kActionBootstrap),
      .shadow_bootstrap_script = as_statement(js::kShadowBootstrap),
      .selector_bootstrap_script = as_statement(js::kSelectorBootstrap),
      .snapshot_codec_script = with_container_symbol(js::kSnapshotCodec),
      .candidate_snapshot_script = with_container_symbol(js::kCandidateSnapshot),
      .selector_snapshot_script = with_container_symbol(js::kSelectorSnapshot),
      .unified_collector_script = with_container_symbol(js::kUnifiedCollector),
      .dom_native_cloak_script = with_container_symbol(js::kDomNativeCloak),
      .collector_arm_script = with_container_symbol(js::kCollectorArm),
      .page_geometry_script = with_container_symbol(js::kPageGeometry),
      .post_scan_probe_script = with_container_symbol(js::kPostScanProbe),
      .collector_prepare_script = with_container_symbol(js::kCollectorPrepare),
      .capture_lock_settle_script = with_container_symbol(js::kCaptureLockSettle),
      .scroll_step_script = with_container_symbol(js::kScrollStep),
      .scroll_restore_script = with_container_symbol(js::kScrollRestore),
      .wheel_point_script = with_container_symbol(js::kWheelPoint),
      .collector_teardown_script = with_container_symbol(js::kCollectorTeardown),
      .collector_resized_script = with_container_symbol(js::kCollectorResized),
      .selector_count_script = with_container_symbol(js::kSelectorCount),
      .search_bundle_script = with_container_symbol(js::kSearchBundle),
      .page_text_index_script = with_container_symbol(js::kPageTextIndex),
      .element_path_script = with_container_symbol(js::kElementPath),
      .declared_shadow_roots_script = with_container_symbol(js::kDeclaredShadowRoots),
      .adopt_shadow_roots_script = with_container_symbol(js::kAdoptShadowRoots),
  };
  return bundle;
}

}  // namespace galvertine::browser_assets
