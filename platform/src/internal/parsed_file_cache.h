// Files parsed before, kept by path with the bytes they were parsed from. A dialog reads the same
// strings tables and nibs every time; comparing a file's bytes is far cheaper than parsing them, and
// still sees every change to the file, however quick. What is kept is plain data, not platform
// objects, so the ledger does not see it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "internal/file_bytes.h"

namespace platform::internal {

template <typename Parsed>
class ParsedFileCache {
 public:
  using Parse = std::shared_ptr<const Parsed> (*)(const std::string& bytes);

  explicit ParsedFileCache(Parse parse) : parse_(parse) {}

  // What the file at path parses to; nullptr when it cannot be read, is larger than a property list may
  // be, or does not parse.
  std::shared_ptr<const Parsed> get(const std::string& path) {
    std::string bytes;
    if (!readFileBytes(path, kMaxPropertyListFileBytes, &bytes)) return nullptr;
    auto found = entries_.find(path);
    if (found != entries_.end() && found->second.bytes == bytes) return found->second.parsed;
    if (found != entries_.end()) entries_.erase(found);
    std::shared_ptr<const Parsed> parsed = parse_(bytes);
    if (!parsed) return nullptr;
    if (entries_.size() >= kMaxEntries) entries_.erase(entries_.begin());
    entries_.emplace(path, Entry{std::move(bytes), parsed});
    return parsed;
  }

 private:
  static constexpr size_t kMaxEntries = 16;
  struct Entry {
    std::string bytes;
    std::shared_ptr<const Parsed> parsed;
  };
  Parse parse_;
  std::map<std::string, Entry> entries_;
};

}  // namespace platform::internal
