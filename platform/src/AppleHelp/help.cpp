// Apple Help: opening pages and anchors of registered help books. What opens is shown to the user,
// which the platform records as feedback for the host to log.
#include <filesystem>
#include <map>

#include "AppleHelp/help_books.h"
#include "driver/feedback.h"
#include "internal/cf_util.h"
#include "internal/file_bytes.h"
#include "platform/AppleHelp.h"

using platform::cf::toUTF8;

namespace fs = std::filesystem;

namespace platform::help {
namespace {

std::map<std::string, std::string>& helpBooks() {
  static std::map<std::string, std::string> books;
  return books;
}

bool isString(CFTypeRef value) { return value && CFGetTypeID(value) == CFStringGetTypeID(); }

// The page's file inside folder, or nothing when the path is absolute, climbs out of the folder (also by
// a symbolic link), or names no regular file.
std::optional<fs::path> pageInFolder(const std::string& folder, const std::string& page) {
  if (page.empty() || fs::path(page).is_absolute()) return std::nullopt;
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error) return std::nullopt;
  const fs::path file = fs::canonical(root / page, error);
  if (error || !fs::is_regular_file(file, error)) return std::nullopt;
  auto [rootEnd, fileAt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (rootEnd != root.end()) return std::nullopt;
  return file;
}

// The page's text; empty when it cannot be read or is larger than any help page.
std::string fileText(const fs::path& file) {
  std::string text;
  internal::readFileBytes(file.string(), internal::kMaxHelpPageBytes, &text);
  return text;
}

// An anchor is an element's name or id attribute, in either kind of quotes.
bool pageHasAnchor(const fs::path& file, const std::string& anchor) {
  const std::string text = fileText(file);
  for (const char* attribute : {"name=", "id="})
    for (const char quote : {'"', '\''}) {
      const std::string needle = std::string(attribute) + quote + anchor + quote;
      if (text.find(needle) != std::string::npos) return true;
    }
  return false;
}

}  // namespace

void registerHelpBookFolder(const std::string& name, const std::string& folder) { helpBooks()[name] = folder; }

void unregisterHelpBooks() { helpBooks().clear(); }

std::optional<std::string> helpBookFolder(const std::string& name) {
  auto found = helpBooks().find(name);
  if (found == helpBooks().end()) return std::nullopt;
  return found->second;
}

}  // namespace platform::help

using namespace platform::help;

extern "C" {

// Opens path in the book, at anchor when one is given (the anchor must then be on that page).
OSStatus AHGotoPage(CFStringRef bookname, CFStringRef path, CFStringRef anchor) {
  if (!isString(bookname) || !isString(path) || (anchor && !isString(anchor))) return paramErr;
  const std::string book = toUTF8(bookname);
  const std::optional<std::string> folder = helpBookFolder(book);
  if (!folder) return kAHBookNotFoundErr;
  const std::string page = toUTF8(path);
  const std::optional<fs::path> file = pageInFolder(*folder, page);
  if (!file) return kAHPageNotFoundErr;
  std::string shown = page;
  if (anchor) {
    const std::string name = toUTF8(anchor);
    if (name.empty() || !pageHasAnchor(*file, name)) return kAHAnchorNotFoundErr;
    shown += "#" + name;
  }
  platform::driver::recordFeedback({platform::driver::UserFeedback::Kind::Help, book, shown});
  return noErr;
}

// Opens the book where some page carries the anchor. Pages are searched without following symbolic
// links, so a link loop inside the book cannot trap the search.
OSStatus AHLookupAnchor(CFStringRef bookname, CFStringRef anchor) {
  if (!isString(bookname) || !isString(anchor)) return paramErr;
  const std::string book = toUTF8(bookname);
  const std::optional<std::string> folder = helpBookFolder(book);
  if (!folder) return kAHBookNotFoundErr;
  const std::string name = toUTF8(anchor);
  if (name.empty()) return kAHAnchorNotFoundErr;

  std::error_code error;
  fs::recursive_directory_iterator pages(*folder, fs::directory_options::skip_permission_denied, error);
  if (error) return kAHAnchorNotFoundErr;
  for (auto it = fs::begin(pages); it != fs::end(pages); it.increment(error)) {
    if (error) break;
    if (it->is_regular_file(error) && !it->is_symlink(error) && pageHasAnchor(it->path(), name)) {
      platform::driver::recordFeedback({platform::driver::UserFeedback::Kind::Help, book, "#" + name});
      return noErr;
    }
  }
  return kAHAnchorNotFoundErr;
}

}  // extern "C"
