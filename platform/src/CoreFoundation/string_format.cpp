// CFStringCreateWithFormat: printf's conversions plus %@ for an object's description.
#include <cstdio>
#include <string>

#include "CoreFoundation/encodings.h"
#include "CoreFoundation/string_object.h"

using platform::cf::StringObject;

namespace {

struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  std::string length;  // "", "hh", "h", "l", "ll", "q", "z", "t", "j", "L"
  char conversion = 0;
};

// Reads one conversion after its '%'; returns the index after it, or npos when the format ends inside it.
size_t parseSpec(const std::u16string& format, size_t i, Spec* spec, va_list* arguments) {
  while (i < format.size() && std::u16string_view(u"-+ #0'").find(format[i]) != std::u16string_view::npos)
    spec->flags.push_back(static_cast<char>(format[i++]));
  if (i < format.size() && format[i] == '*') {
    spec->width = va_arg(*arguments, int);
    if (spec->width < 0) {
      spec->flags.push_back('-');
      spec->width = -spec->width;
    }
    ++i;
  } else {
    while (i < format.size() && format[i] >= '0' && format[i] <= '9')
      spec->width = (spec->width < 0 ? 0 : spec->width) * 10 + (format[i++] - '0');
  }
  if (i < format.size() && format[i] == '.') {
    ++i;
    spec->precision = 0;
    if (i < format.size() && format[i] == '*') {
      spec->precision = va_arg(*arguments, int);
      ++i;
    } else {
      while (i < format.size() && format[i] >= '0' && format[i] <= '9')
        spec->precision = spec->precision * 10 + (format[i++] - '0');
    }
  }
  while (i < format.size() && std::u16string_view(u"hlqztjL").find(format[i]) != std::u16string_view::npos)
    spec->length.push_back(static_cast<char>(format[i++]));
  if (i >= format.size()) return std::u16string::npos;
  spec->conversion = static_cast<char>(format[i] < 0x80 ? format[i] : '?');
  return i + 1;
}

// The printf form of a numeric conversion, with its flags, width and precision.
std::string printfFormat(const Spec& spec, const char* length) {
  std::string text = "%" + spec.flags;
  if (spec.width >= 0) text += std::to_string(spec.width);
  if (spec.precision >= 0) text += "." + std::to_string(spec.precision);
  return text + length + spec.conversion;
}

template <typename T>
std::u16string printed(const Spec& spec, const char* length, T value) {
  std::string format = printfFormat(spec, length);
  int size = std::snprintf(nullptr, 0, format.c_str(), value);
  if (size < 0) return u"";
  std::string text(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), value);
  text.resize(static_cast<size_t>(size));
  return std::u16string(text.begin(), text.end());
}

void appendPadded(std::u16string* out, const std::u16string& text, const Spec& spec) {
  size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  bool left = spec.flags.find('-') != std::string::npos;
  if (!left && text.size() < width) out->append(width - text.size(), u' ');
  *out += text;
  if (left && text.size() < width) out->append(width - text.size(), u' ');
}

std::u16string describeObject(CFTypeRef object) {
  if (!object) return u"(null)";
  CFStringRef description = CFCopyDescription(object);
  std::u16string units = description ? platform::cf::stringFrom(description)->units() : u"";
  if (description) CFRelease(description);
  return units;
}

std::u16string signedValue(const Spec& spec, va_list* arguments) {
  const std::string& l = spec.length;
  if (l == "l") return printed(spec, "l", va_arg(*arguments, long));
  if (l == "ll" || l == "q" || l == "j") return printed(spec, "ll", va_arg(*arguments, long long));
  if (l == "z" || l == "t") return printed(spec, "l", static_cast<long>(va_arg(*arguments, long)));
  int value = va_arg(*arguments, int);
  if (l == "h") value = static_cast<short>(value);
  if (l == "hh") value = static_cast<signed char>(value);
  return printed(spec, "", value);
}

std::u16string unsignedValue(const Spec& spec, va_list* arguments) {
  const std::string& l = spec.length;
  if (l == "l" || l == "z" || l == "t") return printed(spec, "l", va_arg(*arguments, unsigned long));
  if (l == "ll" || l == "q" || l == "j") return printed(spec, "ll", va_arg(*arguments, unsigned long long));
  unsigned value = va_arg(*arguments, unsigned);
  if (l == "h") value = static_cast<unsigned short>(value);
  if (l == "hh") value = static_cast<unsigned char>(value);
  return printed(spec, "", value);
}

// Bytes of a %s argument are in the system encoding, as the platform's C strings are.
std::u16string cStringUnits(const char* text, int precision) {
  if (!text) return u"(null)";
  std::u16string units;
  for (size_t i = 0; text[i] && (precision < 0 || i < static_cast<size_t>(precision)); ++i)
    units.push_back(platform::cf::macRomanUnit(static_cast<UInt8>(text[i])));
  return units;
}

std::u16string formatUnits(const std::u16string& format, va_list arguments) {
  std::u16string out;
  va_list args;
  va_copy(args, arguments);
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      out.push_back(format[i++]);
      continue;
    }
    Spec spec;
    size_t next = parseSpec(format, i + 1, &spec, &args);
    if (next == std::u16string::npos) {
      out.append(format, i, std::u16string::npos);
      break;
    }
    switch (spec.conversion) {
      case '%':
        out.push_back(u'%');
        break;
      case '@':
        appendPadded(&out, describeObject(va_arg(args, CFTypeRef)), spec);
        break;
      case 'd':
      case 'i':
        out += signedValue(spec, &args);
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        out += unsignedValue(spec, &args);
        break;
      case 'c':
        appendPadded(&out, std::u16string(1, platform::cf::macRomanUnit(static_cast<UInt8>(va_arg(args, int)))), spec);
        break;
      case 'C':
        appendPadded(&out, std::u16string(1, static_cast<char16_t>(va_arg(args, int))), spec);
        break;
      case 's':
        appendPadded(&out, cStringUnits(va_arg(args, const char*), spec.precision), spec);
        break;
      case 'S': {
        const UniChar* text = va_arg(args, const UniChar*);
        std::u16string units = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"(null)";
        appendPadded(&out, units, spec);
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
        if (spec.length == "L")
          out += printed(spec, "L", va_arg(args, long double));
        else
          out += printed(spec, "", va_arg(args, double));
        break;
      case 'p':
        out += printed(spec, "", va_arg(args, void*));
        break;
      default:
        // Not a conversion the platform knows: kept as written, and no argument is taken.
        out.append(format, i, next - i);
        break;
    }
    i = next;
  }
  va_end(args);
  return out;
}

}  // namespace

extern "C" {

CFStringRef CFStringCreateWithFormatAndArguments(CFAllocatorRef, CFDictionaryRef, CFStringRef format,
                                                 va_list arguments) {
  StringObject* formatString = platform::cf::stringFrom(format);
  if (!formatString) return nullptr;
  return platform::cf::makeString(formatUnits(formatString->units(), arguments));
}

CFStringRef CFStringCreateWithFormat(CFAllocatorRef alloc, CFDictionaryRef formatOptions, CFStringRef format, ...) {
  va_list arguments;
  va_start(arguments, format);
  CFStringRef string = CFStringCreateWithFormatAndArguments(alloc, formatOptions, format, arguments);
  va_end(arguments);
  return string;
}

}  // extern "C"
