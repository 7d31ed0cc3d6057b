#include "CoreFoundation/property_list.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "internal/cf_util.h"

namespace platform::cf {
namespace {

// Deeper nesting than this is taken as an attack on the stack, not as data.
constexpr int kMaxDepth = 256;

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
        CFStringRef string = text ? platform::internal::createCFString(text) : nullptr;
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
        CFMutableArrayRef array = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
          CFTypeRef item = read(plist_array_get_item(node, i), depth + 1);
          if (!item) {
            CFRelease(array);
            return nullptr;
          }
          CFArrayAppendValue(array, item);
          CFRelease(item);
        }
        return options == kCFPropertyListImmutable ? freeze(array) : array;
      }
      case PLIST_DICT: {
        CFMutableDictionaryRef dictionary =
            CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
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
          CFStringRef keyString = key ? platform::internal::createCFString(key) : nullptr;
          std::free(key);
          CFTypeRef item = keyString ? read(value, depth + 1) : nullptr;
          if (!keyString) fail("dictionary key is not UTF-8");
          if (item) CFDictionarySetValue(dictionary, keyString, item);
          ok = item != nullptr;
          if (keyString) CFRelease(keyString);
          if (item) CFRelease(item);
        }
        std::free(iterator);
        if (!ok) {
          CFRelease(dictionary);
          return nullptr;
        }
        return options == kCFPropertyListImmutable ? freeze(dictionary) : dictionary;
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

  // The immutable form of a container read as mutable, holding the same values.
  static CFTypeRef freeze(CFMutableArrayRef array) {
    CFIndex count = CFArrayGetCount(array);
    std::vector<const void*> values(static_cast<size_t>(count));
    for (CFIndex i = 0; i < count; ++i) values[i] = CFArrayGetValueAtIndex(array, i);
    CFArrayRef frozen = CFArrayCreate(nullptr, values.data(), count, &kCFTypeArrayCallBacks);
    CFRelease(array);
    return frozen;
  }
  static CFTypeRef freeze(CFMutableDictionaryRef dictionary) {
    CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> keys(static_cast<size_t>(count)), values(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
    CFDictionaryRef frozen = CFDictionaryCreate(nullptr, keys.data(), values.data(), count,
                                                &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFRelease(dictionary);
    return frozen;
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
      return plist_new_string(platform::internal::toUTF8(static_cast<CFStringRef>(object)).c_str());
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
        plist_dict_set_item(node.get(), platform::internal::toUTF8(static_cast<CFStringRef>(keys[i])).c_str(), item);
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
  if (!result && error) *error = platform::internal::createCFString(message);
  return result;
}

CFDataRef CFPropertyListCreateData(CFAllocatorRef, CFPropertyListRef propertyList, CFPropertyListFormat format,
                                   CFOptionFlags, CFStringRef* error) {
  if (error) *error = nullptr;
  std::string bytes, message;
  if (!platform::cf::propertyListToBytes(propertyList, format, &bytes, &message)) {
    if (error) *error = platform::internal::createCFString(message);
    return nullptr;
  }
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()));
}

}  // extern "C"
