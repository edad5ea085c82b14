// The settle waits of one document's scan, and the summary of them in the host record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "page_bridge/host_settlement.h"
#include "page_scan/scan_options.h"

namespace galvertine::page_scan {

enum class ScanPass { Provisional, AuthoritativeRebuild };

class SettleLog {
 public:
  // `options` must outlive the log.
  explicit SettleLog(const ScanOptions& options) : options_(options) {}

  // What is left of the one allowance on which all waits draw.
  std::uint64_t budget_ms() const;
  page_bridge::SettleRequest request_after_scroll(page_bridge::ScrollPosition position) const;
  page_bridge::SettleRequest authoritative_request() const;

  void record(page_bridge::SettleRequest request, page_bridge::SettleOutcome outcome);
  // Later waits belong to the authoritative rebuild.
  void begin_rebuild() { pass_ = ScanPass::AuthoritativeRebuild; }

  std::size_t size() const { return outcomes_.size(); }
  // Whether the waits from the `first` on all saw one document, and the last of them saw no activity.
  bool is_consistent_from(std::size_t first) const;
  // Gives the last wait, of which there must be one, unknown coverage for the reason `code`.
  void mark_last_changed(std::string_view code);

  void write_summary(json::Object& host_record) const;

 private:
  struct Checkpoint {
    page_bridge::SettleRequest request;
    page_bridge::SettleOutcome outcome;
    ScanPass pass;
  };

  std::uint64_t maximum_wait_ms() const;
  page_bridge::SettleRequest bounded_request() const;
  json::Array summarize_passes() const;

  const ScanOptions& options_;
  std::vector<page_bridge::SettleOutcome> outcomes_;
  // The first waits only, in full.
  std::vector<Checkpoint> checkpoints_;
  std::uint64_t waited_ms_ = 0;
  ScanPass pass_ = ScanPass::Provisional;
};

// Makes the summary in `host_record` say that something may have gone unseen.
void mark_coverage_unknown(json::Object& host_record);
// Whether the summary says that the page came to rest, with nothing unseen.
bool reports_stable_settle(const json::Object& host_record);

}  // namespace galvertine::page_scan
