#include "driver/ledger.h"

#include "objects/ledger.h"

namespace platform::driver {

long LedgerSnapshot::total() const {
  long sum = 0;
  for (const auto& [kind, count] : counts) sum += count;
  return sum;
}

LedgerSnapshot readLedger() { return {objects::ledgerCounts()}; }

std::vector<std::string> ledgerDifference(const LedgerSnapshot& before, const LedgerSnapshot& after) {
  std::map<std::string, long> change;
  for (const auto& [kind, count] : after.counts) change[kind] += count;
  for (const auto& [kind, count] : before.counts) change[kind] -= count;
  std::vector<std::string> lines;
  for (const auto& [kind, delta] : change) {
    if (delta != 0) lines.push_back(kind + ": " + (delta > 0 ? "+" : "") + std::to_string(delta));
  }
  return lines;
}

}  // namespace platform::driver
