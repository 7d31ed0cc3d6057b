#include "dialog/text_encoding.h"

#include <vector>

#include "driver/cf_ref.h"

namespace host {

using platform::driver::CFRef;

std::optional<std::string> toSystemEncoding(const std::string& utf8) {
  if (utf8.empty()) return std::string();
  CFRef<CFStringRef> string(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(utf8.data()),
                                                    static_cast<CFIndex>(utf8.size()), kCFStringEncodingUTF8, false));
  if (!string) return std::nullopt;  // not valid UTF-8
  CFIndex length = CFStringGetLength(string.get());
  std::vector<UInt8> bytes(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, CFStringGetSystemEncoding())));
  CFIndex used = 0;
  // A loss byte of 0 makes the conversion stop at the first character the encoding lacks.
  CFIndex converted = CFStringGetBytes(string.get(), CFRangeMake(0, length), CFStringGetSystemEncoding(), 0, false,
                                       bytes.data(), static_cast<CFIndex>(bytes.size()), &used);
  if (converted != length) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(used));
}

std::string utf8FromCFString(CFStringRef string) {
  if (!string || CFGetTypeID(string) != CFStringGetTypeID()) return std::string();
  CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(string, buffer.data(), size, kCFStringEncodingUTF8)) return std::string();
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

CFRef<CFStringRef> cfStringFromUTF8(const std::string& utf8) {
  return CFRef<CFStringRef>(CFStringCreateWithCString(nullptr, utf8.c_str(), kCFStringEncodingUTF8));
}

}  // namespace host
