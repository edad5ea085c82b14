/*
 * Measures the wall clock against a capture's deadline and its earlier limit; without a deadline
 * neither is reached and a cap stays whole.
 */
#include "page_scan/scan_options.h"

#include <algorithm>

#include "base/numbers.h"
#include "base/time.h"

namespace galvertine::page_scan {

std::optional<std::uint64_t> ScanOptions::limit_epoch_ms() const {
  if (!deadline_epoch_ms) return std::nullopt;
  return base::saturating_sub(*deadline_epoch_ms, deadline_reserve_ms);
}

bool ScanOptions::limit_reached() const {
  const auto limit = limit_epoch_ms();
  return limit && base::unix_millis() >= *limit;
}

bool ScanOptions::deadline_reached() const {
  return deadline_epoch_ms && base::unix_millis() >= *deadline_epoch_ms;
}

// With the deadline 2000 ms away and a reserve of 500 ms, a cap of 5000 ms becomes 1500 ms.
std::uint64_t ScanOptions::remaining_budget_ms(std::uint64_t cap_ms) const {
  const auto limit = limit_epoch_ms();
  return limit ? std::min(cap_ms, base::saturating_sub(*limit, base::unix_millis())) : cap_ms;
}

void ScanOptions::spend_nodes(std::uint64_t count) {
  // Narrowed with saturation, so a huge count empties the allowance instead of wrapping.
  max_nodes = base::saturating_sub(max_nodes, base::saturating_cast<std::uint32_t>(count));
}

}  // namespace galvertine::page_scan
