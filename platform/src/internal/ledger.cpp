#include "internal/ledger.h"

#include <map>
#include <string>

namespace platform::internal {
namespace {

// Never destroyed: objects released during process exit still find it.
std::map<std::string, long>& counts() {
  static auto* table = new std::map<std::string, long>;
  return *table;
}

}  // namespace

void ledgerAdd(const char* kind) {
  if (!kind) return;
  ++counts()[kind];
}

void ledgerRemove(const char* kind) {
  if (!kind) return;
  --counts()[kind];
}

std::map<std::string, long> ledgerCounts() { return counts(); }

}  // namespace platform::internal
