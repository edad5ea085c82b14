// What one capture asks of its scans. The initial values are those of an agent's observation.
#pragma once

#include <cstdint>
#include <optional>

namespace galvertine::page_scan {

struct ScanOptions {
  // Unix time, because the page scripts watch it too.
  std::optional<std::uint64_t> deadline_epoch_ms;
  // For all settle waits of one document together. What the page's own scan leaves of it goes to the child frames.
  std::uint64_t settle_budget_ms = 10'000;
  // How long before the deadline the host stops starting steps.
  std::uint64_t deadline_reserve_ms = 500;
  std::uint64_t body_wait_ms = 20'000;
  // Elements, of the page and its frames together.
  std::uint32_t max_nodes = 5000;
  // The distance between the points that are hit-tested, in CSS pixels.
  std::uint32_t grid_step = 10;

  // Scans the viewport as it stands, without scrolling.
  bool disable_live_localization = false;
  bool include_coordinates = true;
  bool include_outer_html = false;
  // Lets page settlement watch every step, and closes the scan with an authoritative wait.
  bool settle_each_position = true;
  // Spares that wait the hold by which a new document proves that it stays.
  bool skip_extended_settle = false;

  // Whether the capture gets a search bundle and a page-text index.
  bool include_text_indexes = true;
  bool include_screenshot = false;

  // The deadline less its reserve.
  std::optional<std::uint64_t> limit_epoch_ms() const;
  bool limit_reached() const;
  bool deadline_reached() const;
  // `cap_ms`, or the time until the limit if that is shorter.
  std::uint64_t remaining_budget_ms(std::uint64_t cap_ms) const;
  // Takes the elements that one scan has found out of `max_nodes`.
  void spend_nodes(std::uint64_t count);
};

}  // namespace galvertine::page_scan
