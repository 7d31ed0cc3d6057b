#include "CoreFoundation/property_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CoreFoundation/encodings.h"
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

// An integer a property list holds that the platform cannot read, when the caller leaves such integers out:
// a copy of the bytes holds, in its place, a stand-in value that no other integer of the list has, by which
// the Reader knows it.
struct Unreadable {
  size_t begin = 0, end = 0;  // what the stand-in replaces: an XML element, or a binary integer's value
  std::string what;           // as a message names it: the integer text "2abc"
  std::string refusal;        // why the list is refused when the integer cannot be left out
  SInt64 standIn = 0;
};

// The integers a screen saw: the unreadable ones in the order of their bytes, each once, and the values of
// the others.
struct IntegerSurvey {
  std::vector<Unreadable> unreadable;
  std::vector<SInt64> values;
};

constexpr char kMalformedBinary[] = "malformed binary property list";

// A 128-bit two's-complement integer in decimal.
std::string decimalOf(uint64_t high, uint64_t low) {
  const __int128 value = static_cast<__int128>(static_cast<unsigned __int128>(high) << 64 | low);
  unsigned __int128 magnitude = value < 0 ? -static_cast<unsigned __int128>(value) : value;
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return value < 0 ? "-" + digits : digits;
}

// Measures what a binary property list unfolds to before libplist unfolds it: libplist copies an object
// once for every reference to it and recurses for each level of nesting, so a file of a few hundred bytes
// can grow to billions of nodes, and a long chain of nested arrays overflows its stack.
class BinaryScreen {
 public:
  // With survey given, an integer beyond 64 bits is recorded there rather than refused.
  BinaryScreen(const UInt8* bytes, size_t length, IntegerSurvey* survey)
      : bytes_(bytes), length_(length), survey_(survey) {}

  // Empty when the graph is within bounds; else what is wrong with it.
  std::string problem() {
    constexpr size_t kHeader = 8, kTrailer = 32;
    if (length_ < kHeader + kTrailer) return kMalformedBinary;
    const UInt8* trailer = bytes_ + length_ - kTrailer;
    offsetSize_ = trailer[6];
    refSize_ = trailer[7];
    const uint64_t count = bigEndian(trailer + 8, 8);
    const uint64_t top = bigEndian(trailer + 16, 8);
    const uint64_t table = bigEndian(trailer + 24, 8);
    end_ = length_ - kTrailer;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || count == 0 || top >= count ||
        table < kHeader || table > end_ || count > (end_ - table) / offsetSize_)
      return kMalformedBinary;
    table_ = table;
    sizes_.assign(count, 0);
    visiting_.assign(count, false);
    unfold(top, 0);
    if (error_.empty() && survey_ && !survey_->unreadable.empty()) {
      // In the order of their bytes, each once, though the offset table may name one more than once.
      std::vector<Unreadable>& unreadable = survey_->unreadable;
      auto byBegin = [](const Unreadable& a, const Unreadable& b) { return a.begin < b.begin; };
      auto sameBegin = [](const Unreadable& a, const Unreadable& b) { return a.begin == b.begin; };
      std::sort(unreadable.begin(), unreadable.end(), byBegin);
      unreadable.erase(std::unique(unreadable.begin(), unreadable.end(), sameBegin), unreadable.end());
      extents_.push_back({table, table + count * offsetSize_});
      if (!unreadableStandAlone()) return kMalformedBinary;
    }
    return error_;
  }

 private:
  struct Extent {
    uint64_t begin, end;
  };

  // The nodes the object unfolds to, itself included; 0 once a problem is found.
  uint64_t unfold(uint64_t index, int depth) {
    if (!error_.empty()) return 0;
    if (depth > kMaxDepth) return fail("property list nested too deeply");
    if (sizes_[index] != 0) return sizes_[index];
    if (visiting_[index]) return fail(kMalformedBinary);
    const uint64_t offset = bigEndian(bytes_ + table_ + index * offsetSize_, offsetSize_);
    if (offset < 8 || offset >= end_) return fail(kMalformedBinary);
    const UInt8 marker = bytes_[offset];
    const int type = marker >> 4;
    // Data (0x4), ASCII (0x5) and UTF-16 (0x6) strings, arrays (0xA), sets (0xC) and dictionaries (0xD, keys
    // then values) hold a count of units; integers (0x1), reals (0x2), dates (0x3) and UIDs (0x8) a value
    // of a size their marker gives; everything else is its marker alone.
    const bool counted = type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD;
    const bool container = type == 0xA || type == 0xC || type == 0xD;
    uint64_t count = marker & 0xF;
    uint64_t payload = offset + 1;
    if (counted && count == 0xF) {
      if (payload >= end_ || bytes_[payload] >> 4 != 0x1) return fail(kMalformedBinary);
      const size_t size = size_t{1} << (bytes_[payload] & 0xF);
      if (size > 8 || size > end_ - payload - 1) return fail(kMalformedBinary);
      count = bigEndian(bytes_ + payload + 1, size);
      payload += 1 + size;
    }
    if (type == 0xD) {
      if (count > end_) return fail(kMalformedBinary);
      count *= 2;
    }
    uint64_t span = 0;
    if (counted) {
      const uint64_t unit = container ? refSize_ : type == 0x6 ? 2 : 1;
      if (payload > end_ || count > (end_ - payload) / unit) return fail(kMalformedBinary);
      span = count * unit;
    } else if (type == 0x1 || type == 0x2) {
      span = uint64_t{1} << (marker & 0xF);
    } else if (type == 0x3) {
      span = 8;
    } else if (type == 0x8) {
      span = (marker & 0xF) + 1;
    }
    if (span > end_ - payload) return fail(kMalformedBinary);
    extents_.push_back({offset, payload + span});
    if (type == 0x1) {
      survey(payload, span);
      return error_.empty() ? sizes_[index] = 1 : 0;
    }
    if (type == 0x5 || type == 0x6) {
      const uint64_t unit = type == 0x5 ? 1 : 2;
      // libplist aborts the process on a string with a NUL character in it.
      for (uint64_t i = 0; i < count; ++i) {
        if (bigEndian(bytes_ + payload + i * unit, unit) == 0) return fail("property list holds a NUL character");
      }
      return sizes_[index] = 1;
    }
    if (!container) return sizes_[index] = 1;
    visiting_[index] = true;
    uint64_t total = 1;
    for (uint64_t i = 0; i < count && error_.empty(); ++i) {
      const uint64_t child = bigEndian(bytes_ + payload + i * refSize_, refSize_);
      if (child >= sizes_.size()) return fail(kMalformedBinary);
      total += unfold(child, depth + 1);
      if (total > kMaxNodes) return fail("property list holds too many objects");
    }
    visiting_[index] = false;
    return error_.empty() ? sizes_[index] = total : 0;
  }

  // An integer of size bytes at payload. Integers of 16 bytes hold what 64 bits do not, which libplist
  // would cut to their low half.
  void survey(uint64_t payload, uint64_t size) {
    if (size == 16) {
      const uint64_t high = bigEndian(bytes_ + payload, 8), low = bigEndian(bytes_ + payload + 8, 8);
      if (high == (low >> 63 ? ~uint64_t{0} : 0)) {
        if (survey_) survey_->values.push_back(static_cast<SInt64>(low));
        return;
      }
      constexpr char kRefusal[] = "an integer is beyond 64 bits";
      if (!survey_) {
        fail(kRefusal);
        return;
      }
      survey_->unreadable.push_back({payload, payload + 16, "the integer " + decimalOf(high, low), kRefusal});
      return;
    }
    // Other sizes libplist refuses.
    if (survey_ && size <= 8) survey_->values.push_back(static_cast<SInt64>(bigEndian(bytes_ + payload, size)));
  }

  // Whether no other object, nor the offset table, shares a byte with an unreadable integer, so that its
  // stand-in changes nothing else.
  bool unreadableStandAlone() {
    std::sort(extents_.begin(), extents_.end(), [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
    // The furthest end of the extents up to each one.
    std::vector<uint64_t> furthest(extents_.size());
    for (size_t i = 0; i < extents_.size(); ++i) furthest[i] = std::max(extents_[i].end, i > 0 ? furthest[i - 1] : 0);
    for (const Unreadable& integer : survey_->unreadable) {
      const uint64_t begin = integer.begin - 1, end = integer.end;  // the marker and the value
      auto byBegin = [](const Extent& extent, uint64_t at) { return extent.begin < at; };
      const size_t before = std::lower_bound(extents_.begin(), extents_.end(), begin, byBegin) - extents_.begin();
      const size_t after = std::lower_bound(extents_.begin(), extents_.end(), begin + 1, byBegin) - extents_.begin();
      if (before > 0 && furthest[before - 1] > begin) return false;
      if (after < extents_.size() && extents_[after].begin < end) return false;
    }
    return true;
  }

  uint64_t fail(const char* message) {
    if (error_.empty()) error_ = message;
    return 0;
  }

  const UInt8* bytes_;
  size_t length_;
  IntegerSurvey* survey_;
  size_t end_ = 0;  // where the offset table and trailer begin; objects lie before
  uint64_t table_ = 0;
  size_t offsetSize_ = 0;
  size_t refSize_ = 0;
  std::vector<uint64_t> sizes_;
  std::vector<bool> visiting_;
  std::vector<Extent> extents_;  // the bytes of each object visited
  std::string error_;
};

// The value of text, the whole content of an <integer> element, when it is a decimal integer of 64 bits
// (a sign before it and blanks around it allowed). libplist reads such text by itself and takes "2abc" for 2,
// "" for 0, "0x10" for 16 and wraps what does not fit, so the text is checked before libplist sees it.
std::optional<SInt64> decimalInteger(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Gathered as a negative number, whose range reaches one further than the positive one.
  SInt64 gathered = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (gathered < (INT64_MIN + digit) / 10) return std::nullopt;
    gathered = gathered * 10 - digit;
  }
  if (negative) return gathered;
  if (gathered == INT64_MIN) return std::nullopt;
  return -gathered;
}

// libplist decodes each character reference ("&amp;", "&#233;") of a text by moving the rest of the text,
// so 800,000 of them in one string took it a minute. This bounds the bytes moved so: two thousand
// references in a text of 4 MB, or any number a saved ticket's longest texts would need.
constexpr uint64_t kMaxReferenceWork = uint64_t{1} << 33;

// What an XML property list would unfold to, measured before libplist reads it. libplist frees the tree
// it read by recursion, so a list nested a million deep crashes it; its dictionaries find each key by a
// walk through the keys before, so a dictionary of a million keys takes it half a minute; and it reads
// integers and references as described above. The scan looks at every element of a property list; a
// comment holding such tags can only make it stricter. Empty when the bytes are within bounds; else what
// is wrong. With survey given, an integer element of text that is no decimal number of 64 bits is recorded
// there rather than refused, when the text is all it holds.
std::string xmlProblem(const char* bytes, size_t length, IntegerSurvey* survey) {
  static constexpr std::string_view kValues[] = {"array", "dict", "key",   "string", "integer",
                                                 "real",  "true", "false", "data",   "date"};
  int depth = 0;
  uint64_t nodes = 0;
  // Bytes libplist moves to decode the references in the text since the last "<", summed over the text.
  uint64_t referenceWork = 0, references = 0;
  size_t textStart = 0;
  for (size_t i = 0; i + 1 < length; ++i) {
    if (bytes[i] == '&') ++references;
    if (bytes[i] != '<') continue;
    referenceWork += references * (i - textStart);
    if (referenceWork > kMaxReferenceWork) return "property list holds too many character references";
    references = 0;
    textStart = i;
    const size_t element = i;
    const bool closing = bytes[i + 1] == '/';
    const size_t name = i + 1 + (closing ? 1 : 0);
    size_t nameEnd = name;
    while (nameEnd < length && std::isalpha(static_cast<unsigned char>(bytes[nameEnd]))) ++nameEnd;
    const std::string_view tag(bytes + name, nameEnd - name);
    if (std::find(std::begin(kValues), std::end(kValues), tag) == std::end(kValues)) continue;
    const char* close = static_cast<const char*>(std::memchr(bytes + nameEnd, '>', length - nameEnd));
    if (!close) return {};  // unterminated: libplist refuses it
    const bool empty = close[-1] == '/';
    i = static_cast<size_t>(close - bytes);
    if (closing) {
      if (tag == "array" || tag == "dict") --depth;
      continue;
    }
    if (++nodes > kMaxNodes) return "property list holds too many objects";
    if ((tag == "array" || tag == "dict") && !empty && ++depth > kMaxDepth + 1)
      return "property list nested too deeply";
    if (tag == "integer") {
      // The text up to the next tag; an empty element has none, an unterminated one libplist refuses.
      const char* text = close + 1;
      const char* textEnd = empty ? nullptr : static_cast<const char*>(std::memchr(text, '<', bytes + length - text));
      const std::string_view digits(text, textEnd ? static_cast<size_t>(textEnd - text) : 0);
      const std::optional<SInt64> value = textEnd ? decimalInteger(digits) : std::nullopt;
      if (value) {
        if (survey) survey->values.push_back(*value);
        continue;
      }
      const std::string quoted = platform::cf::quotedForMessage(digits);
      std::string refusal = "the integer " + quoted + " is no decimal number of 64 bits";
      constexpr std::string_view kEnd = "</integer>";
      const bool plain = empty || (textEnd && std::string_view(textEnd, bytes + length - textEnd).starts_with(kEnd));
      if (!survey || !plain) return refusal;
      const size_t end = empty ? i + 1 : static_cast<size_t>(textEnd - bytes) + kEnd.size();
      survey->unreadable.push_back({element, end, "the integer text " + quoted, std::move(refusal)});
    }
  }
  referenceWork += references * (length - textStart);
  if (referenceWork > kMaxReferenceWork) return "property list holds too many character references";
  return {};
}

// XML may come in UTF-16, marked so by its byte-order mark, and UTF-8 may have a mark too; libplist reads
// UTF-8 without a mark only. *bytes and *length then point into *utf8, which holds the text in UTF-8.
// False for UTF-16 that is not (an odd length, a surrogate without its pair).
bool inUTF8(const char** bytes, size_t* length, std::string* utf8) {
  const auto* data = reinterpret_cast<const UInt8*>(*bytes);
  if (*length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
    *bytes += 3;
    *length -= 3;
    return true;
  }
  const bool utf16 = *length >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
  if (!utf16) return true;
  std::u16string units;
  if (!decodeBytes(data, *length, kCFStringEncodingUTF16, &units)) return false;
  utf8->resize(units.size() * 3);
  size_t used = 0;
  const size_t converted = encodeUnits(units.data(), units.size(), kCFStringEncodingUTF8, 0, false,
                                       reinterpret_cast<UInt8*>(utf8->data()), utf8->size(), &used);
  if (converted != units.size()) return false;
  utf8->resize(used);
  *bytes = utf8->data();
  *length = utf8->size();
  return true;
}

// Gives each unreadable integer a stand-in that no other integer of the list has, and writes it in its place
// into a copy of the bytes.
std::string withStandIns(const char* bytes, size_t length, bool binary, IntegerSurvey* survey) {
  std::vector<SInt64>& taken = survey->values;
  std::sort(taken.begin(), taken.end());
  auto next = taken.begin();
  SInt64 candidate = INT64_MIN;
  for (Unreadable& integer : survey->unreadable) {
    for (;; ++candidate) {
      while (next != taken.end() && *next < candidate) ++next;
      if (next == taken.end() || *next != candidate) break;
    }
    integer.standIn = candidate++;
  }
  std::string copy;
  size_t from = 0;
  for (const Unreadable& integer : survey->unreadable) {
    copy.append(bytes + from, integer.begin - from);
    if (binary) {
      // Sixteen bytes, as the integer had, so that no offset moves.
      const uint64_t high = integer.standIn < 0 ? ~uint64_t{0} : 0, low = static_cast<uint64_t>(integer.standIn);
      for (const uint64_t half : {high, low})
        for (int i = 7; i >= 0; --i) copy.push_back(static_cast<char>(half >> (8 * i)));
    } else {
      copy += "<integer>" + std::to_string(integer.standIn) + "</integer>";
    }
    from = integer.end;
  }
  copy.append(bytes + from, length - from);
  return copy;
}

struct PlistFree {
  void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

struct Reader {
  CFOptionFlags options = kCFPropertyListImmutable;
  // Integers that stand in for unreadable ones, in the order of their stand-ins, with the times each was met;
  // and where those left out are named.
  const std::vector<Unreadable>* unreadable = nullptr;
  std::vector<int> met;
  std::vector<UnreadInteger>* leftOut = nullptr;
  std::string error;
  std::vector<std::string> path;        // the keys and item numbers down to the object being read
  const Unreadable* omitted = nullptr;  // the integer just read, when it is to be left out

  CFTypeRef fail(const std::string& message) {
    if (error.empty()) error = message;
    return nullptr;
  }

  // Whether an integer of the value given stands in for an unreadable one, which is then left out of its
  // container, or refused when it is the whole list.
  bool standsIn(SInt64 value, int depth) {
    if (!unreadable) return false;
    auto found = std::lower_bound(unreadable->begin(), unreadable->end(), value,
                                  [](const Unreadable& integer, SInt64 v) { return integer.standIn < v; });
    if (found == unreadable->end() || found->standIn != value) return false;
    ++met[static_cast<size_t>(found - unreadable->begin())];
    if (depth == 0)
      fail(found->refusal);
    else
      omitted = &*found;
    return true;
  }

  // Whether the item just read, at the end of path, was left out; it is named so.
  bool leftOutItem() {
    if (!omitted) return false;
    leftOut->push_back({path, omitted->what});
    omitted = nullptr;
    return true;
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
        // libplist keeps negative integers in their two's complement form; integers beyond 64 bits were
        // refused before it read them.
        SInt64 value = static_cast<SInt64>(raw);
        if (standsIn(value, depth)) return nullptr;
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
          path.push_back(std::to_string(i));
          CFTypeRef item = read(plist_array_get_item(node, i), depth + 1);
          const bool omittedItem = !item && leftOutItem();
          path.pop_back();
          if (omittedItem) continue;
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
          path.emplace_back(keyString ? key : "");
          std::free(key);
          CFTypeRef item = keyString ? read(value, depth + 1) : nullptr;
          const bool omittedItem = !item && leftOutItem();
          path.pop_back();
          if (omittedItem) {
            CFRelease(keyString);
            continue;
          }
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
          CFMutableDictionaryRef mutableDictionary =
              CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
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
                                        CFPropertyListFormat* format, std::string* error,
                                        std::vector<UnreadInteger>* unread) {
  auto failed = [error](const char* message) -> CFPropertyListRef {
    if (error) *error = message;
    return nullptr;
  };
  if (!bytes || length == 0) return failed("no property list data");
  std::string utf8;
  if (!inUTF8(&bytes, &length, &utf8)) return failed("property list is not UTF-16 as its byte-order mark says");
  if (length > UINT32_MAX) return failed("property list too large");
  plist_t root = nullptr;
  bool binary = plist_is_binary(bytes, static_cast<uint32_t>(length));
  IntegerSurvey integers;
  IntegerSurvey* survey = unread ? &integers : nullptr;
  if (binary) {
    std::string problem = BinaryScreen(reinterpret_cast<const UInt8*>(bytes), length, survey).problem();
    if (!problem.empty()) return failed(problem.c_str());
  } else if (std::memchr(bytes, 0, length)) {
    // XML has no NUL character, and libplist aborts the process on a string or key that holds one.
    return failed("property list holds a NUL character");
  } else if (std::string problem = xmlProblem(bytes, length, survey); !problem.empty()) {
    return failed(problem.c_str());
  }
  std::string standIns;
  if (!integers.unreadable.empty()) {
    standIns = withStandIns(bytes, length, binary, &integers);
    bytes = standIns.data();
    length = standIns.size();
    if (length > UINT32_MAX) return failed("property list too large");
  }
  if (binary)
    plist_from_bin(bytes, static_cast<uint32_t>(length), &root);
  else
    plist_from_xml(bytes, static_cast<uint32_t>(length), &root);
  if (!root) return failed(binary ? kMalformedBinary : "malformed XML property list");
  PlistPtr owner(root);
  Reader reader;
  reader.options = options;
  std::vector<UnreadInteger> leftOut;
  if (!integers.unreadable.empty()) {
    reader.unreadable = &integers.unreadable;
    reader.met.assign(integers.unreadable.size(), 0);
    reader.leftOut = &leftOut;
  }
  CFPropertyListRef result = reader.read(root, 0);
  if (!result) return failed(reader.error.c_str());
  // A stand-in libplist did not read as an integer was in a comment or a string's character data, which it
  // changed, or lost to a later item of the same key: the list is refused for it as it would be without one.
  for (size_t i = 0; i < reader.met.size(); ++i) {
    if (reader.met[i] == 0) {
      CFRelease(result);
      return failed(integers.unreadable[i].refusal.c_str());
    }
  }
  if (unread) *unread = std::move(leftOut);
  if (format) *format = binary ? kCFPropertyListBinaryFormat_v1_0 : kCFPropertyListXMLFormat_v1_0;
  return result;
}

bool propertyListToBytes(CFPropertyListRef plist, CFPropertyListFormat format, std::string* bytes, std::string* error) {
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
                                                 static_cast<size_t>(CFDataGetLength(data)), options, format, &message);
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
