// CFStringCreateWithFormat: printf's conversions plus %@ for an object's description.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "CoreFoundation/encodings.h"
#include "CoreFoundation/string_object.h"

using platform::cf::StringObject;

namespace {

struct Conversion {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;  // "", "hh", "h", "l", "ll", "q", "z", "t", "j", "L"
  char kind = 0;       // the conversion character: d, s, @ and the others
};

// Widths and precisions beyond this are cut to it: a format from a damaged strings table must neither
// overflow the number nor ask for gigabytes of padding.
constexpr int kMaxField = 4096;

// Appends a decimal digit to a field number, stopping at kMaxField.
int withDigit(int number, char16_t digit) {
  return std::min(kMaxField, (number < 0 ? 0 : number) * 10 + (digit - '0'));
}

// Reads one conversion after its '%'; returns the index after it, or npos when the format ends inside it.
size_t parseConversion(std::u16string_view format, size_t i, Conversion* conversion, va_list* arguments) {
  while (i < format.size() && std::u16string_view(u"-+ #0'").find(format[i]) != std::u16string_view::npos)
    conversion->flags.push_back(static_cast<char>(format[i++]));
  if (i < format.size() && format[i] == '*') {
    int width = va_arg(*arguments, int);
    if (width < 0) {
      conversion->flags.push_back('-');
      width = width == INT_MIN ? kMaxField : -width;
    }
    conversion->width = std::min(width, kMaxField);
    ++i;
  } else {
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      conversion->width = withDigit(conversion->width, format[i++]);
  }
  if (i < format.size() && format[i] == '.') {
    ++i;
    conversion->precision = 0;
    if (i < format.size() && format[i] == '*') {
      conversion->precision = std::min(va_arg(*arguments, int), kMaxField);
      ++i;
    } else {
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        conversion->precision = withDigit(conversion->precision, format[i++]);
    }
  }
  while (i < format.size() && std::u16string_view(u"hlqztjL").find(format[i]) != std::u16string_view::npos)
    conversion->length.push_back(static_cast<char>(format[i++]));
  if (i >= format.size()) return std::u16string::npos;
  conversion->kind = static_cast<char>(format[i] < 0x80 ? format[i] : '?');
  return i + 1;
}

// The printf form of a numeric conversion, with its flags, width and precision.
std::string printfFormat(const Conversion& conversion, const char* length) {
  // Appended piece by piece: g++ 12 mistakes a string put in front of a temporary for an overlapping copy.
  std::string text = "%";
  text += conversion.flags;
  if (conversion.width >= 0) text += std::to_string(conversion.width);
  if (conversion.precision >= 0) {
    text += '.';
    text += std::to_string(conversion.precision);
  }
  text += length;
  text += conversion.kind;
  return text;
}

template <typename T>
std::u16string printed(const Conversion& conversion, const char* length, T value) {
  std::string format = printfFormat(conversion, length);
  int size = std::snprintf(nullptr, 0, format.c_str(), value);
  if (size < 0) return u"";
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), value);
  text.resize(static_cast<size_t>(size));
  return std::u16string(text.begin(), text.end());
}

// The text being made: in a buffer of its own while it is short, as most formatted strings are, so
// that it costs no allocation before the string is made from it; on the heap past that.
class Text {
 public:
  Text() = default;
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  // The common case, a piece that fits the buffer, is made where it is asked for; the rest apart.
  [[gnu::always_inline]] void append(std::u16string_view more) {
    if (!spilled_ && more.size() <= kLocal - used_) {
      platform::cf::copyUnits(local_ + used_, more.data(), more.size());
      used_ += more.size();
      return;
    }
    appendToHeap(more);
  }
  void append(size_t count, char16_t unit) { append(std::u16string(count, unit)); }
  void push_back(char16_t unit) { append(std::u16string_view(&unit, 1)); }
  std::u16string_view units() const {
    return spilled_ ? std::u16string_view(heap_) : std::u16string_view(local_, used_);
  }

 private:
  [[gnu::noinline]] void appendToHeap(std::u16string_view more) {
    if (!spilled_) {
      heap_.assign(local_, used_);
      spilled_ = true;
    }
    heap_ += more;
  }

  static constexpr size_t kLocal = 256;
  char16_t local_[kLocal];
  size_t used_ = 0;
  bool spilled_ = false;
  std::u16string heap_;
};

void appendPadded(Text* out, std::u16string_view text, const Conversion& conversion) {
  size_t width = conversion.width > 0 ? static_cast<size_t>(conversion.width) : 0;
  bool left = conversion.flags.find('-') != std::string::npos;
  if (!left && text.size() < width) out->append(width - text.size(), u' ');
  out->append(text);
  if (left && text.size() < width) out->append(width - text.size(), u' ');
}

std::u16string describeObject(CFTypeRef object) {
  if (!object) return u"(null)";
  CFStringRef description = CFCopyDescription(object);
  std::u16string units(description ? platform::cf::stringFrom(description)->units() : u"");
  if (description) CFRelease(description);
  return units;
}

std::u16string signedValue(const Conversion& conversion, va_list* arguments) {
  const std::string& l = conversion.length;
  if (l == "l") return printed(conversion, "l", va_arg(*arguments, long));
  if (l == "ll" || l == "q" || l == "j") return printed(conversion, "ll", va_arg(*arguments, long long));
  if (l == "z" || l == "t") return printed(conversion, "l", static_cast<long>(va_arg(*arguments, long)));
  int value = va_arg(*arguments, int);
  if (l == "h") value = static_cast<short>(value);
  if (l == "hh") value = static_cast<signed char>(value);
  return printed(conversion, "", value);
}

std::u16string unsignedValue(const Conversion& conversion, va_list* arguments) {
  const std::string& l = conversion.length;
  if (l == "l" || l == "z" || l == "t") return printed(conversion, "l", va_arg(*arguments, unsigned long));
  if (l == "ll" || l == "q" || l == "j") return printed(conversion, "ll", va_arg(*arguments, unsigned long long));
  unsigned value = va_arg(*arguments, unsigned);
  if (l == "h") value = static_cast<unsigned short>(value);
  if (l == "hh") value = static_cast<unsigned char>(value);
  return printed(conversion, "", value);
}

// Bytes of a %s argument are in the system encoding, as the platform's C strings are.
std::u16string cStringUnits(const char* text, int precision) {
  if (!text) return u"(null)";
  std::u16string units;
  for (size_t i = 0; text[i] && (precision < 0 || i < static_cast<size_t>(precision)); ++i)
    units.push_back(platform::cf::macRomanUnit(static_cast<UInt8>(text[i])));
  return units;
}

void formatUnits(std::u16string_view format, va_list arguments, Text& out) {
  va_list args;
  va_copy(args, arguments);
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      const size_t next = std::min(format.find(u'%', i), format.size());
      out.append(format.substr(i, next - i));
      i = next;
      continue;
    }
    // A plain %@, the most common conversion by far, has nothing to parse and nothing to pad.
    if (i + 1 < format.size() && format[i + 1] == '@') {
      CFTypeRef object = va_arg(args, CFTypeRef);
      if (const StringObject* string = platform::cf::stringFrom(object))
        out.append(string->units());
      else
        out.append(describeObject(object));
      i += 2;
      continue;
    }
    Conversion conversion;
    size_t next = parseConversion(format, i + 1, &conversion, &args);
    if (next == std::u16string::npos) {
      out.append(format.substr(i));
      break;
    }
    switch (conversion.kind) {
      case '%':
        out.push_back(u'%');
        break;
      case '@': {
        CFTypeRef object = va_arg(args, CFTypeRef);
        // A string describes itself as its own units: taken as they stand, without a copy.
        if (const StringObject* string = platform::cf::stringFrom(object))
          appendPadded(&out, string->units(), conversion);
        else
          appendPadded(&out, describeObject(object), conversion);
        break;
      }
      case 'd':
      case 'i':
        out.append(signedValue(conversion, &args));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        out.append(unsignedValue(conversion, &args));
        break;
      case 'c':
        appendPadded(&out, std::u16string(1, platform::cf::macRomanUnit(static_cast<UInt8>(va_arg(args, int)))),
                     conversion);
        break;
      case 'C':
        appendPadded(&out, std::u16string(1, static_cast<char16_t>(va_arg(args, int))), conversion);
        break;
      case 's':
        appendPadded(&out, cStringUnits(va_arg(args, const char*), conversion.precision), conversion);
        break;
      case 'S': {
        const UniChar* text = va_arg(args, const UniChar*);
        std::u16string units = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"(null)";
        appendPadded(&out, units, conversion);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (conversion.length == "L")
          out.append(printed(conversion, "L", va_arg(args, long double)));
        else
          out.append(printed(conversion, "", va_arg(args, double)));
        break;
      case 'p':
        out.append(printed(conversion, "", va_arg(args, void*)));
        break;
      default:
        // Not a conversion the platform knows: kept as written, and no argument is taken.
        out.append(format.substr(i, next - i));
        break;
    }
    i = next;
  }
  va_end(args);
}

}  // namespace

extern "C" {

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format,
                                                 va_list arguments) {
  StringObject* formatString = platform::cf::stringFrom(format);
  if (!formatString) return nullptr;
  Text text;
  formatUnits(formatString->units(), arguments, text);
  return platform::cf::makeString(text.units());
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  CFStringRef string = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, arguments);
  va_end(arguments);
  return string;
}

}  // extern "C"
