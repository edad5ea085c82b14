/*
 * Checks how the symbol that page scripts share is put in place of its placeholder, and what shape
 * the scripts have. The expected symbol is read from the bundle that page_script_bundle() returns,
 * since its random part cannot be written into a test.
 */
#include "browser_assets/page_scripts.h"

#include <regex>

#include <gtest/gtest.h>

#include "browser_assets/embedded_script.h"

namespace galvertine::browser_assets {
namespace {

TEST(PageScriptBundle, WritesOneRandomSymbolOverEveryPlaceholder) {
  const std::string& symbol = page_script_bundle().container_symbol;
  // regex_match has to match the whole string, so nothing may stand before the prefix or after the
  // 24 hex digits.
  EXPECT_TRUE(std::regex_match(symbol, std::regex("aq7-[0-9a-f]{24}"))) << symbol;
  EXPECT_EQ(with_container_symbol("a(__GALVERTINE_CONTAINER_SYMBOL_AQ7__, __GALVERTINE_CONTAINER_SYMBOL_AQ7__)"),
            "a(" + symbol + ", " + symbol + ")");
}

TEST(EmbeddedScript, EveryModulesScriptCarriesTheSymbolFromItsFirstUse) {
  const EmbeddedScript script("(function () { return Symbol.for(\"__GALVERTINE_CONTAINER_SYMBOL_AQ7__\"); })");
  const std::string_view text = script;
  EXPECT_EQ(text, R"((function () { return Symbol.for(")" + page_script_bundle().container_symbol + R"("); }))");
  // Equal pointers show that the conversion and text() view the same characters, rather than
  // building the text anew on each use.
  EXPECT_EQ(script.text().data(), text.data());
  EXPECT_EQ(EmbeddedScript(script).text(), text);
}

TEST(PageScriptBundle, BootstrapsAreStatementsThatUseTheSymbol) {
  const PageScriptBundle& bundle = page_script_bundle();
  for (const std::string_view script : bundle.bootstrap_scripts()) {
    // Bootstraps end in a call, so evaluating one runs it; the scripts in the next test end at the
    // function's brace and are left for the caller to invoke.
    EXPECT_TRUE(script.starts_with("(function") && script.ends_with("})()"));
    EXPECT_TRUE(script.contains(bundle.container_symbol));
  }
}

TEST(PageScriptBundle, OtherScriptsAreBareFunctionExpressionsWithoutPlaceholders) {
  const PageScriptBundle& b = page_script_bundle();
  // The list is written by hand, so a script added to the bundle is checked only once it is named
  // here.
  for (const std::string& script :
       {b.snapshot_codec_script, b.candidate_snapshot_script, b.selector_snapshot_script, b.unified_collector_script,
        b.dom_native_cloak_script, b.collector_arm_script, b.page_geometry_script, b.post_scan_probe_script,
        b.collector_prepare_script, b.capture_lock_settle_script, b.scroll_step_script, b.scroll_restore_script,
        b.collector_teardown_script, b.selector_count_script, b.search_bundle_script, b.page_text_index_script,
        b.element_path_script, b.collector_resized_script}) {
    EXPECT_TRUE(script.starts_with("function") && script.ends_with("}"));
    // Searching for the shared beginning of the placeholder also catches one with a different
    // ending.
    EXPECT_FALSE(script.contains("__GALVERTINE_CONTAINER_SYMBOL"));
  }
}

}  // namespace
}  // namespace galvertine::browser_assets
