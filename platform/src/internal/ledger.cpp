#include "internal/ledger.h"

#include <map>
#include <string>
#include <unordered_map>

namespace platform::internal {
namespace {

// Never destroyed: objects released during process exit still find it.
std::map<std::string, long>& counts() {
  static auto* table = new std::map<std::string, long>;
  return *table;
}

// Every object made or freed passes here, so each kind's counter is found by the address of its static
// name first; the map by name is only searched the first time an address is seen. Two addresses that
// spell the same name share the map's one counter, and the map's nodes never move.
long& counter(const char* kind) {
  static auto* byAddress = new std::unordered_map<const char*, long*>;
  auto found = byAddress->find(kind);
  if (found != byAddress->end()) return *found->second;
  long* count = &counts()[kind];
  byAddress->emplace(kind, count);
  return *count;
}

}  // namespace

void ledgerAdd(const char* kind) {
  if (!kind) return;
  ++counter(kind);
}

void ledgerRemove(const char* kind) {
  if (!kind) return;
  --counter(kind);
}

std::map<std::string, long> ledgerCounts() { return counts(); }

}  // namespace platform::internal
