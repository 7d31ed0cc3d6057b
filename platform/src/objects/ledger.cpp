#include "objects/ledger.h"

#include <map>
#include <string>

namespace platform::objects {
namespace {

// Never destroyed: objects released during process exit still find it. The map's nodes never move, so
// a counter handed out stays where it is, and two addresses that spell the same kind share one.
std::map<std::string, long>& counts() {
  static auto* table = new std::map<std::string, long>;
  return *table;
}

}  // namespace

long* ledgerCounter(const char* kind) { return kind ? &counts()[kind] : nullptr; }

std::map<std::string, long> ledgerCounts() { return counts(); }

}  // namespace platform::objects
