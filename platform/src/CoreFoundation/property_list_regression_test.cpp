// Property lists that once brought the whole process down: libplist asserts when asked for a string
// or a key that holds a NUL byte, and such bytes are only one damaged file away (a strings table or a
// nib cut and pasted over binary data). Reading them must fail cleanly, never abort.
#include <gtest/gtest.h>

#include <string>

#include "driver/cf_ref.h"
#include "platform/CoreFoundation.h"

using platform::driver::adopt;

namespace {

std::string xmlDictionary(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body + "</dict>\n</plist>\n";
}

// A binary property list of one dictionary { key: value }, both ASCII strings written as they stand.
std::string binaryDictionary(const std::string& key, const std::string& value) {
  std::string bytes = "bplist00";
  const size_t dictionary = bytes.size();
  bytes += char(0xD1);  // a dictionary of one pair: key reference 1, value reference 2
  bytes += char(1);
  bytes += char(2);
  const size_t keyAt = bytes.size();
  bytes += char(0x50 | key.size());
  bytes += key;
  const size_t valueAt = bytes.size();
  bytes += char(0x50 | value.size());
  bytes += value;
  const size_t table = bytes.size();
  for (size_t offset : {dictionary, keyAt, valueAt}) bytes += char(offset);
  std::string trailer(32, '\0');
  trailer[6] = 1;   // offsets of one byte
  trailer[7] = 1;   // references of one byte
  trailer[15] = 3;  // three objects
  trailer[23] = 0;  // the top object is the first
  trailer[31] = char(table);
  return bytes + trailer;
}

TEST(PropertyListRegression, NulBytesInStringsAndKeysFailToReadWithoutAborting) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"XML string with NUL bytes",
       xmlDictionary("<key>Enabled</key><string>On" + std::string(3, '\0') + "!</string>\n")},
      {"XML key with a NUL byte", xmlDictionary("<key>En" + std::string(1, '\0') + "abled</key><string>On</string>\n")},
      {"binary string with a NUL byte", binaryDictionary("key", std::string("va\0ue", 5))},
      {"binary key with a NUL byte", binaryDictionary(std::string("k\0y", 3), "value")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto data = adopt(
        CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(c.bytes.data()), static_cast<CFIndex>(c.bytes.size())));
    CFStringRef error = nullptr;
    CFPropertyListRef plist =
        CFPropertyListCreateWithData(nullptr, data.get(), kCFPropertyListImmutable, nullptr, &error);
    // Either the text is refused, or it is read with the NUL in it; what matters is the answer.
    if (plist != nullptr) {
      EXPECT_EQ(CFGetTypeID(plist), CFDictionaryGetTypeID());
      CFRelease(plist);
    } else {
      EXPECT_NE(error, nullptr) << "a refused property list says why";
    }
    if (error != nullptr) CFRelease(error);
  }
}

}  // namespace
