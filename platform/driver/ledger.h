// Reading the platform's ledger of live objects.
#pragma once

#include <map>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

namespace platform::driver {

struct LedgerSnapshot {
  std::map<std::string, long> counts;  // kind -> live objects, only kinds ever seen
  long total() const;
};

LedgerSnapshot readLedger();
// One line per kind whose count differs, such as "CFString: +2"; empty when balanced.
std::vector<std::string> ledgerDifference(const LedgerSnapshot& before, const LedgerSnapshot& after);

}  // namespace platform::driver

#pragma GCC visibility pop
