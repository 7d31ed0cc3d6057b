#include "internal/cf_util.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "CoreFoundation/encodings.h"
#include "CoreFoundation/property_list.h"
#include "CoreFoundation/string_object.h"
#include "internal/atomic_file.h"
#include "internal/file_bytes.h"

namespace platform::cf {

std::string describeElement(CFStringRef (*copyDescription)(const void* value), const void* value) {
  if (copyDescription) {
    if (CFStringRef description = copyDescription(value)) {
      std::string text = toUTF8(description);
      CFRelease(description);
      return text;
    }
  }
  char text[32];
  std::snprintf(text, sizeof(text), "<%p>", value);
  return text;
}

std::string toUTF8(CFStringRef string) {
  cf::StringObject* object = cf::stringFrom(string);
  return object ? cf::utf8FromUnits(object->units()) : std::string();
}

CFStringRef createCFString(std::string_view utf8) {
  return CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                 static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false);
}

CFPropertyListRef readPropertyListFile(const std::string& path, std::string* error, internal::FileKinds kinds,
                                       std::vector<cf::UnreadInteger>* unread) {
  std::string bytes, why;
  if (!internal::readFileBytes(path, internal::kMaxPropertyListFileBytes, &bytes, &why, kinds)) {
    if (error) *error = why;
    return nullptr;
  }
  if (bytes.empty()) {
    if (error) *error = "it is empty";
    return nullptr;
  }
  std::string message;
  CFPropertyListRef plist =
      cf::propertyListFromBytes(bytes.data(), bytes.size(), kCFPropertyListImmutable, nullptr, &message, unread);
  if (!plist && error) *error = "it is not a property list (" + message + ")";
  return plist;
}

std::string quotedForMessage(std::string_view text) {
  constexpr size_t kShown = 40;
  std::string shown = "\"";
  for (char c : text.substr(0, kShown)) shown += c >= ' ' && c <= '~' ? c : '?';
  return shown + (text.size() > kShown ? "...\"" : "\"");
}

bool writePropertyListFile(CFPropertyListRef plist, const std::string& path, std::string* error) {
  std::string bytes, message;
  if (!cf::propertyListToBytes(plist, kCFPropertyListXMLFormat_v1_0, &bytes, &message)) {
    if (error) *error = message;
    return false;
  }
  return internal::writeFileAtomically(path, bytes, error);
}

}  // namespace platform::cf
