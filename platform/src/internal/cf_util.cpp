#include "internal/cf_util.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "CoreFoundation/encodings.h"
#include "CoreFoundation/property_list.h"
#include "CoreFoundation/string_object.h"
#include "internal/atomic_file.h"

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

CFPropertyListRef readPropertyListFile(const std::string& path, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  // Read straight into one buffer: a file is read on every strings lookup, so no copies on the way.
  std::string bytes;
  char chunk[16384];
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) bytes.append(chunk, static_cast<size_t>(file.gcount()));
  std::string message;
  CFPropertyListRef plist =
      cf::propertyListFromBytes(bytes.data(), bytes.size(), kCFPropertyListImmutable, nullptr, &message);
  if (!plist && error) *error = path + ": " + message;
  return plist;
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
