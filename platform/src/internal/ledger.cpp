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
  // Objects mostly come and go in runs of one kind (a cache's strings), so the kind seen last is
  // tried before the map.
  static const char* lastKind = nullptr;
  static long* lastCount = nullptr;
  if (kind == lastKind) return *lastCount;
  static auto* byAddress = new std::unordered_map<const char*, long*>;
  auto found = byAddress->find(kind);
  long* count = nullptr;
  if (found != byAddress->end()) {
    count = found->second;
  } else {
    count = &counts()[kind];
    byAddress->emplace(kind, count);
  }
  lastKind = kind;
  lastCount = count;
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

long* ledgerCounter(const char* kind) { return kind ? &counter(kind) : nullptr; }

std::map<std::string, long> ledgerCounts() { return counts(); }

}  // namespace platform::internal
