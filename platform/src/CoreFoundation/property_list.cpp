#include "CoreFoundation/property_list.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/cf_util.h"

namespace platform::cf {
namespace {

// Deeper nesting than this is taken as an attack on the stack, not as data.
constexpr int kMaxDepth = 256;

// More objects than bundles, nibs and tickets ever hold, taken as an attack on memory: a binary property
// list may name one object from many places, and libplist makes a separate copy for every place.
constexpr uint64_t kMaxNodes = 1 << 16;

uint64_t bigEndian(const UInt8* bytes, size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
  return value;
}

// Measures what a binary property list unfolds to before libplist unfolds it: libplist copies an object
// once for every reference to it and recurses for each level of nesting, so a file of a few hundred bytes
// can grow to billions of nodes, and a long chain of nested arrays overflows its stack.
class BinaryScreen {
 public:
  BinaryScreen(const UInt8* bytes, size_t length) : bytes_(bytes), length_(length) {}

  // Empty when the graph is within bounds; else what is wrong with it.
  std::string problem() {
    constexpr size_t kHeader = 8, kTrailer = 32;
    if (length_ < kHeader + kTrailer) return "malformed binary property list";
    const UInt8* trailer = bytes_ + length_ - kTrailer;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    const uint64_t count = bigEndian(trailer + 8, 8);
    const uint64_t top = bigEndian(trailer + 16, 8);
    const uint64_t table = bigEndian(trailer + 24, 8);
    end_ = length_ - kTrailer;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 || top >= count ||
        table < kHeader || table > end_ || count > (end_ - table) / offsetSize_)
      return "malformed binary property list";
    table_ = table;
    sizes_.assign(count, 0);
    visiting_.assign(count, false);
    unfold(top, 0);
    return error_;
  }

 private:
  // The nodes the object unfolds to, itself included; 0 once a problem is found.
  uint64_t unfold(uint64_t index, int depth) {
    if (!error_.empty()) return 0;
    if (depth > kMaxDepth) return fail("property list nested too deeply");
    if (sizes_[index] != 0) return sizes_[index];
    if (visiting_[index]) return fail("malformed binary property list");
    const uint64_t offset = bigEndian(bytes_ + table_ + index * offsetSize_, offsetSize_);
    if (offset < 8 || offset >= end_) return fail("malformed binary property list");
    const UInt8 marker = bytes_[offset];
    const int type = marker >> 4;
    // Arrays (0xA), sets (0xC) and dictionaries (0xD, keys then values) hold references; ASCII (0x5) and
    // UTF-16 (0x6) strings hold characters. Everything else is a leaf of no interest here.
    if (type != 0xA && type != 0xC && type != 0xD && type != 0x5 && type != 0x6) return sizes_[index] = 1;
    uint64_t count = marker & 0xF;
    uint64_t refs = offset + 1;
    if (count == 0xF) {
      if (refs >= end_ || bytes_[refs] >> 4 != 0x1) return fail("malformed binary property list");
      const size_t size = size_t{1} << (bytes_[refs] & 0xF);
      if (size > 8 || size > end_ - refs - 1) return fail("malformed binary property list");
      count = bigEndian(bytes_ + refs + 1, size);
      refs += 1 + size;
    }
    if (type == 0x5 || type == 0x6) {
      const uint64_t unit = type == 0x5 ? 1 : 2;
      if (refs > end_ || count > (end_ - refs) / unit) return fail("malformed binary property list");
      // libplist aborts the process on a string with a NUL character in it.
      for (uint64_t i = 0; i < count; ++i) {
        if (bigEndian(bytes_ + refs + i * unit, unit) == 0) return fail("property list holds a NUL character");
      }
      return sizes_[index] = 1;
    }
    if (type == 0xD) {
      if (count > end_) return fail("malformed binary property list");
      count *= 2;
    }
    if (refs > end_ || count > (end_ - refs) / refSize_) return fail("malformed binary property list");
    visiting_[index] = true;
    uint64_t total = 1;
    for (uint64_t i = 0; i < count && error_.empty(); ++i) {
      const uint64_t child = bigEndian(bytes_ + refs + i * refSize_, refSize_);
      if (child >= sizes_.size()) return fail("malformed binary property list");
      total += unfold(child, depth + 1);
      if (total > kMaxNodes) return fail("property list holds too many objects");
    }
    visiting_[index] = false;
    return error_.empty() ? sizes_[index] = total : 0;
  }

  uint64_t fail(const char* message) {
    if (error_.empty()) error_ = message;
    return 0;
  }

  const UInt8* bytes_;
  size_t length_;
  size_t end_ = 0;  // where the offset table and trailer begin; objects lie before
  uint64_t table_ = 0;
  size_t offsetSize_ = 0;
  size_t refSize_ = 0;
  std::vector<uint64_t> sizes_;
  std::vector<bool> visiting_;
  std::string error_;
};

// libplist frees the tree it read by recursion, so an XML property list nested a million deep crashes it;
// nesting deeper than the reader accepts is refused before libplist sees it. The scan counts <array> and
// <dict> elements that are not empty ("<dict/>"); a comment holding such tags can only make it stricter.
bool xmlNestsTooDeeply(const char* bytes, size_t length) {
  int depth = 0;
  for (size_t i = 0; i + 1 < length; ++i) {
    if (bytes[i] != '<') continue;
    const bool closing = bytes[i + 1] == '/';
    const size_t name = i + 1 + (closing ? 1 : 0);
    size_t nameEnd = name;
    while (nameEnd < length && std::isalpha(static_cast<unsigned char>(bytes[nameEnd]))) ++nameEnd;
    const std::string_view tag(bytes + name, nameEnd - name);
    if (tag != "array" && tag != "dict") continue;
    const char* close = static_cast<const char*>(std::memchr(bytes + nameEnd, '>', length - nameEnd));
    if (!close) return false;  // unterminated: libplist refuses it
    if (closing) {
      --depth;
    } else if (close[-1] != '/' && ++depth > kMaxDepth + 1) {
      return true;
    }
    i = static_cast<size_t>(close - bytes);
  }
  return false;
}

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct Reader {
  CFOptionFlags options;
  std::string error;

  CFTypeRef fail(const std::string& message) {
    if (error.empty()) error = message;
    return nullptr;
  }

  CFTypeRef read(plist_t node, int depth) {
    if (depth > kMaxDepth) return fail("property list nested too deeply");
    switch (plist_get_node_type(node)) {
      case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value ? kCFBooleanTrue : kCFBooleanFalse;
      }
      case PLIST_UINT: {
        uint64_t raw = 0;
        plist_get_uint_val(node, &raw);
        // libplist keeps negative integers in their two's complement form.
        SInt64 value = static_cast<SInt64>(raw);
        if (value >= INT32_MIN && value <= INT32_MAX) {
          SInt32 small = static_cast<SInt32>(value);
          return CFNumberCreate(nullptr, kCFNumberSInt32Type, &small);
        }
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
      }
      case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
      }
      case PLIST_DATE: {
        // A date is kept as its seconds since the reference date of 2001.
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        double value = seconds + microseconds / 1e6;
        return CFNumberCreate(nullptr, kCFNumberFloat64Type, &value);
      }
      case PLIST_STRING:
      case PLIST_KEY: {
        char* text = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
          plist_get_string_val(node, &text);
        else
          plist_get_key_val(node, &text);
        CFStringRef string = text ? platform::cf::createCFString(text) : nullptr;
        std::free(text);
        if (!string) return fail("string is not UTF-8");
        if (options == kCFPropertyListMutableContainersAndLeaves) {
          CFMutableStringRef copy = CFStringCreateMutableCopy(nullptr, 0, string);
          CFRelease(string);
          return copy;
        }
        return string;
      }
      case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        CFTypeRef data;
        if (options == kCFPropertyListMutableContainersAndLeaves) {
          CFMutableDataRef mutableData = CFDataCreateMutable(nullptr, 0);
          CFDataAppendBytes(mutableData, reinterpret_cast<const UInt8*>(bytes), static_cast<CFIndex>(length));
          data = mutableData;
        } else {
          data = CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes), static_cast<CFIndex>(length));
        }
        std::free(bytes);
        return data;
      }
      case PLIST_ARRAY: {
        // The items are read first and the array made once, in the form asked for: a nib holds
        // hundreds of containers, and making each one mutable to copy it again doubled the work.
        std::vector<CFTypeRef> items;
        uint32_t count = plist_array_get_size(node);
        items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
          CFTypeRef item = read(plist_array_get_item(node, i), depth + 1);
          if (!item) {
            releaseAll(items);
            return nullptr;
          }
          items.push_back(item);
        }
        CFTypeRef array;
        if (options == kCFPropertyListImmutable) {
          array = CFArrayCreate(nullptr, items.data(), static_cast<CFIndex>(items.size()), &kCFTypeArrayCallBacks);
        } else {
          CFMutableArrayRef mutableArray = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
          for (CFTypeRef item : items) CFArrayAppendValue(mutableArray, item);
          array = mutableArray;
        }
        releaseAll(items);
        return array;
      }
      case PLIST_DICT: {
        std::vector<CFTypeRef> keys;
        std::vector<CFTypeRef> values;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        bool ok = true;
        while (ok) {
          char* key = nullptr;
          plist_t value = nullptr;
          plist_dict_next_item(node, iterator, &key, &value);
          if (!value) {
            std::free(key);
            break;
          }
          CFStringRef keyString = key ? platform::cf::createCFString(key) : nullptr;
          std::free(key);
          CFTypeRef item = keyString ? read(value, depth + 1) : nullptr;
          if (!keyString) fail("dictionary key is not UTF-8");
          ok = item != nullptr;
          if (ok) {
            keys.push_back(keyString);
            values.push_back(item);
          } else if (keyString) {
            CFRelease(keyString);
          }
        }
        std::free(iterator);
        CFTypeRef dictionary = nullptr;
        if (ok && options == kCFPropertyListImmutable) {
          dictionary = CFDictionaryCreate(nullptr, keys.data(), values.data(), static_cast<CFIndex>(keys.size()),
                                          &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
        } else if (ok) {
          CFMutableDictionaryRef mutableDictionary = CFDictionaryCreateMutable(
              nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
          for (size_t i = 0; i < keys.size(); ++i) CFDictionarySetValue(mutableDictionary, keys[i], values[i]);
          dictionary = mutableDictionary;
        }
        releaseAll(keys);
        releaseAll(values);
        return dictionary;
      }
      case PLIST_UID: {
        uint64_t raw = 0;
        plist_get_uid_val(node, &raw);
        SInt64 value = static_cast<SInt64>(raw);
        return CFNumberCreate(nullptr, kCFNumberSInt64Type, &value);
      }
      default:
        return fail("property list holds a value of an unknown type");
    }
  }

  static void releaseAll(const std::vector<CFTypeRef>& objects) {
    for (CFTypeRef object : objects) CFRelease(object);
  }
};

struct Writer {
  std::string error;

  plist_t fail(const std::string& message) {
    if (error.empty()) error = message;
    return nullptr;
  }

  plist_t write(CFTypeRef object, int depth) {
    if (!object) return fail("property list holds NULL");
    if (depth > kMaxDepth) return fail("property list nested too deeply");
    CFTypeID type = CFGetTypeID(object);
    if (type == CFStringGetTypeID())
      return plist_new_string(platform::cf::toUTF8(static_cast<CFStringRef>(object)).c_str());
    if (type == CFBooleanGetTypeID()) return plist_new_bool(CFBooleanGetValue(static_cast<CFBooleanRef>(object)));
    if (type == CFNumberGetTypeID()) {
      auto number = static_cast<CFNumberRef>(object);
      if (CFNumberIsFloatType(number)) {
        double value = 0;
        CFNumberGetValue(number, kCFNumberFloat64Type, &value);
        return plist_new_real(value);
      }
      SInt64 value = 0;
      CFNumberGetValue(number, kCFNumberSInt64Type, &value);
      return plist_new_uint(static_cast<uint64_t>(value));
    }
    if (type == CFDataGetTypeID()) {
      auto data = static_cast<CFDataRef>(object);
      return plist_new_data(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                            static_cast<uint64_t>(CFDataGetLength(data)));
    }
    if (type == CFArrayGetTypeID()) {
      auto array = static_cast<CFArrayRef>(object);
      PlistPtr node(plist_new_array());
      for (CFIndex i = 0; i < CFArrayGetCount(array); ++i) {
        plist_t item = write(CFArrayGetValueAtIndex(array, i), depth + 1);
        if (!item) return nullptr;
        plist_array_append_item(node.get(), item);
      }
      return node.release();
    }
    if (type == CFDictionaryGetTypeID()) {
      auto dictionary = static_cast<CFDictionaryRef>(object);
      CFIndex count = CFDictionaryGetCount(dictionary);
      std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
      CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
      PlistPtr node(plist_new_dict());
      for (CFIndex i = 0; i < count; ++i) {
        if (!keys[i] || CFGetTypeID(keys[i]) != CFStringGetTypeID()) return fail("dictionary key is not a string");
        plist_t item = write(values[i], depth + 1);
        if (!item) return nullptr;
        plist_dict_set_item(node.get(), platform::cf::toUTF8(static_cast<CFStringRef>(keys[i])).c_str(), item);
      }
      return node.release();
    }
    return fail("object of a type a property list cannot hold");
  }
};

}  // namespace

CFPropertyListRef propertyListFromBytes(const char* bytes, size_t length, CFOptionFlags options,
                                        CFPropertyListFormat* format, std::string* error) {
  auto failed = [error](const char* message) -> CFPropertyListRef {
    if (error) *error = message;
    return nullptr;
  };
  if (!bytes || length == 0) return failed("no property list data");
  if (length > UINT32_MAX) return failed("property list too large");
  plist_t root = nullptr;
  bool binary = plist_is_binary(bytes, static_cast<uint32_t>(length));
  if (binary) {
    std::string problem = BinaryScreen(reinterpret_cast<const UInt8*>(bytes), length).problem();
    if (!problem.empty()) return failed(problem.c_str());
  } else if (std::memchr(bytes, 0, length)) {
    // XML has no NUL character, and libplist aborts the process on a string or key that holds one.
    return failed("property list holds a NUL character");
  } else if (xmlNestsTooDeeply(bytes, length)) {
    return failed("property list nested too deeply");
  }
  if (binary)
    plist_from_bin(bytes, static_cast<uint32_t>(length), &root);
  else
    plist_from_xml(bytes, static_cast<uint32_t>(length), &root);
  if (!root) return failed(binary ? "malformed binary property list" : "malformed XML property list");
  PlistPtr owner(root);
  Reader reader{options, {}};
  CFPropertyListRef result = reader.read(root, 0);
  if (!result) return failed(reader.error.c_str());
  if (format) *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
  return result;
}

bool propertyListToBytes(CFPropertyListRef plist, CFPropertyListFormat format, std::string* bytes,
                         std::string* error) {
  if (format != kCFPropertyListXMLFormat_v1_0 && format != kCFPropertyListBinaryFormat_v1_0) {
    if (error) *error = "the platform writes only XML and binary property lists";
    return false;
  }
  Writer writer;
  PlistPtr root(writer.write(plist, 0));
  if (!root) {
    if (error) *error = writer.error;
    return false;
  }
  char* out = nullptr;
  uint32_t length = 0;
  if (format == kCFPropertyListXMLFormat_v1_0) {
    plist_to_xml(root.get(), &out, &length);
    bytes->assign(out ? out : "", out ? length : 0);
    plist_to_xml_free(out);
  } else {
    plist_to_bin(root.get(), &out, &length);
    bytes->assign(out ? out : "", out ? length : 0);
    plist_to_bin_free(out);
  }
  if (bytes->empty()) {
    if (error) *error = "property list could not be written";
    return false;
  }
  return true;
}

bool readFileBytes(const std::string& path, std::string* bytes) {
  // Not blocking: opening a pipe for reading would otherwise wait for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    bytes->resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    // A file that grows or shrinks meanwhile is read to its end as it is then.
    while (ok) {
      if (got == bytes->size()) bytes->resize(got + 4096);
      ssize_t read = ::read(fd, bytes->data() + got, bytes->size() - got);
      if (read < 0 && errno == EINTR) continue;
      if (read <= 0) {
        ok = read == 0;
        break;
      }
      got += static_cast<size_t>(read);
    }
    bytes->resize(got);
  }
  ::close(fd);
  return ok;
}

}  // namespace platform::cf

extern "C" {

CFPropertyListRef CFPropertyListCreateWithData(CFAllocatorRef, CFDataRef data, CFOptionFlags options,
                                               CFPropertyListFormat* format, CFStringRef* error) {
  if (error) *error = nullptr;
  std::string message;
  CFPropertyListRef result = nullptr;
  if (!data || CFGetTypeID(data) != CFDataGetTypeID())
    message = "no property list data";
  else
    result = platform::cf::propertyListFromBytes(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                                                 static_cast<size_t>(CFDataGetLength(data)), options, format,
                                                 &message);
  if (!result && error) *error = platform::cf::createCFString(message);
  return result;
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags, CFStringRef* error) {
  if (error) *error = nullptr;
  std::string bytes, message;
  if (!platform::cf::propertyListToBytes(propertyList, format, &bytes, &message)) {
    if (error) *error = platform::cf::createCFString(message);
    return nullptr;
  }
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
}

}  // extern "C"
