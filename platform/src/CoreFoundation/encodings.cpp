/*
 * Turns bytes in a handful of text encodings into UTF-16 units and back. decodeBytes picks a
 * decoder by encoding; each decoder builds its text in a local string and hands it over only on
 * success, so a failure leaves the caller's string as it was. encodeUnits goes the other way,
 * calling encodeOne for one character at a time and handling buffer limits and loss bytes itself.
 * Mac Roman uses one table in both directions, by index when decoding and by search when encoding.
 * Nothing here keeps state between calls.
 */
#include "CoreFoundation/encodings.h"

#include <cstring>

namespace platform::cf {
namespace {

// Unicode for the Mac Roman bytes 0x80-0xFF; the lower half is ASCII.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

bool isUTF16(CFStringEncoding encoding) {
  return encoding == kCFStringEncodingUTF16 || encoding == kCFStringEncodingUTF16BE ||
         encoding == kCFStringEncodingUTF16LE;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

bool decodeUTF8(const UInt8* bytes, size_t length, std::u16string* out) {
  // Names and keys are nearly always ASCII, which is one unit a byte; files are named by the thousand.
  size_t ascii = 0;
  while (ascii < length && bytes[ascii] < 0x80) ++ascii;
  // Empty input also ends here, giving an empty string and true.
  if (ascii == length) {
    out->assign(bytes, bytes + length);
    return true;
  }
  // Built apart from *out because a bad byte may turn up after many good ones.
  std::u16string text;
  text.reserve(length);
  size_t i = 0;
  while (i < length) {
    UInt8 lead = bytes[i];
    char32_t code;
    size_t extra;
    if (lead < 0x80) {
      code = lead;
      extra = 0;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // Leads 0xC0 and 0xC1 could only begin overlong two-byte forms, so the range starts at 0xC2
      // and the overlong test further down need not cover extra == 1.
      code = lead & 0x1F;
      extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      code = lead & 0x0F;
      extra = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      code = lead & 0x07;
      extra = 3;
    } else {
      // A continuation byte (0x80-0xBF) with no lead before it ends up here, as do 0xC0, 0xC1 and
      // 0xF5 upwards.
      return false;
    }
    // i is below length, so the subtraction cannot wrap; a sequence cut off by the end of the
    // input fails before bytes past it are read.
    if (length - i - 1 < extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      UInt8 next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
      code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    if (code >= 0x10000) {
      // The 20 bits left after the subtraction are split ten and ten: 0x1F600 leaves 0xF600, which
      // gives 0xD83D and 0xDE00.
      code -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(code));
    }
    i += 1 + extra;
  }
  out->swap(text);
  return true;
}

// Only plain UTF-16 looks for a byte-order mark, and without one it is read as little-endian. With
// the BE and LE encodings the order is already settled, so a leading mark stays in the text as a
// unit. Surrogates are not checked for pairing; an odd byte count is the one thing that fails.
bool decodeUTF16(const UInt8* bytes, size_t length, CFStringEncoding encoding, std::u16string* out) {
  if (length % 2 != 0) return false;
  bool bigEndian = encoding == kCFStringEncodingUTF16BE;
  size_t start = 0;
  if (encoding == kCFStringEncodingUTF16 && length >= 2) {
    if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
      bigEndian = true;
      start = 2;
    } else if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
      start = 2;
    }
  }
  std::u16string text;
  text.reserve((length - start) / 2);
  for (size_t i = start; i < length; i += 2) {
    text.push_back(bigEndian ? static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1])
                             : static_cast<char16_t>(bytes[i + 1] << 8 | bytes[i]));
  }
  out->swap(text);
  return true;
}

// Bytes one character (one unit, or a surrogate pair for UTF-8) takes; 0 when it cannot be encoded.
size_t encodeOne(const char16_t* units, size_t remaining, CFStringEncoding encoding, UInt8 out[4], size_t* consumed) {
  // Needs remaining to be at least 1. *consumed is set even when 0 is returned, so the caller can
  // step past a unit it replaces.
  char16_t unit = units[0];
  *consumed = 1;
  switch (encoding) {
    case kCFStringEncodingMacRoman: {
      int byte = macRomanByte(unit);
      if (byte < 0) return 0;
      out[0] = static_cast<UInt8>(byte);
      return 1;
    }
    case kCFStringEncodingASCII:
      if (unit > 0x7F) return 0;
      out[0] = static_cast<UInt8>(unit);
      return 1;
    case kCFStringEncodingISOLatin1:
      if (unit > 0xFF) return 0;
      out[0] = static_cast<UInt8>(unit);
      return 1;
    case kCFStringEncodingUTF8: {
      char32_t code = unit;
      if (isHighSurrogate(unit)) {
        // Only the high half counts as consumed on failure, so the unit after it gets its own
        // turn.
        if (remaining < 2 || !isLowSurrogate(units[1])) return 0;
        // Joins the halves again: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[1] - 0xDC00);
        *consumed = 2;
      } else if (isLowSurrogate(unit)) {
        return 0;
      }
      if (code < 0x80) {
        out[0] = static_cast<UInt8>(code);
        return 1;
      }
      if (code < 0x800) {
        out[0] = static_cast<UInt8>(0xC0 | (code >> 6));
        out[1] = static_cast<UInt8>(0x80 | (code & 0x3F));
        return 2;
      }
      if (code < 0x10000) {
        out[0] = static_cast<UInt8>(0xE0 | (code >> 12));
        out[1] = static_cast<UInt8>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<UInt8>(0x80 | (code & 0x3F));
        return 3;
      }
      out[0] = static_cast<UInt8>(0xF0 | (code >> 18));
      out[1] = static_cast<UInt8>(0x80 | ((code >> 12) & 0x3F));
      out[2] = static_cast<UInt8>(0x80 | ((code >> 6) & 0x3F));
      out[3] = static_cast<UInt8>(0x80 | (code & 0x3F));
      return 4;
    }
    // UTF-16 output goes unit by unit, so the halves of a surrogate pair pass through in two calls
    // and cannot fail.
    case kCFStringEncodingUTF16BE:
      out[0] = static_cast<UInt8>(unit >> 8);
      out[1] = static_cast<UInt8>(unit & 0xFF);
      return 2;
    default:  // UTF-16 in the host's (little-endian) order
      out[0] = static_cast<UInt8>(unit & 0xFF);
      out[1] = static_cast<UInt8>(unit >> 8);
      return 2;
  }
}

}  // namespace

// encodeUnits relies on this check, since encodeOne's default case would write an unknown encoding
// as little-endian UTF-16.
bool isSupportedEncoding(CFStringEncoding encoding) {
  switch (encoding) {
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingASCII:
    case kCFStringEncodingISOLatin1:
    case kCFStringEncodingUTF8:
    case kCFStringEncodingUTF16:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE:
      return true;
    default:
      return false;
  }
}

char16_t macRomanUnit(UInt8 byte) { return byte < 0x80 ? byte : kMacRomanHigh[byte - 0x80]; }

// Searches the upper half in order, so the cost falls on non-ASCII units: 0x00C5 is found at index
// 1 and gives 0x81.
int macRomanByte(char16_t unit) {
  if (unit < 0x80) return unit;
  for (int i = 0; i < 128; ++i) {
    if (kMacRomanHigh[i] == unit) return 0x80 + i;
  }
  return -1;
}

bool decodeBytes(const UInt8* bytes, size_t length, CFStringEncoding encoding, std::u16string* out) {
  // NULL with a length of 0 is accepted and decodes to an empty string.
  if (!bytes && length > 0) return false;
  if (isUTF16(encoding)) return decodeUTF16(bytes, length, encoding, out);
  if (encoding == kCFStringEncodingUTF8) {
    // A UTF-8 byte-order mark says nothing about the text.
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
      bytes += 3;
      length -= 3;
    }
    return decodeUTF8(bytes, length, out);
  }
  // What remains are the single-byte encodings, where each byte gives exactly one unit.
  if (!isSupportedEncoding(encoding)) return false;
  std::u16string text;
  text.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    UInt8 byte = bytes[i];
    if (encoding == kCFStringEncodingASCII && byte > 0x7F) return false;
    text.push_back(encoding == kCFStringEncodingMacRoman ? macRomanUnit(byte) : char16_t(byte));
  }
  out->swap(text);
  return true;
}

// Calling with a NULL buffer and then with one of the measured size converts the same units. A
// result below count means the conversion stopped early, for want of room or at a unit with no
// encoding and no lossByte.
size_t encodeUnits(const char16_t* units, size_t count, CFStringEncoding encoding, UInt8 lossByte, bool byteOrderMark,
                   UInt8* buffer, size_t maxLength, size_t* used) {
  size_t written = 0;
  *used = 0;
  if (!isSupportedEncoding(encoding)) return 0;
  if (byteOrderMark && isUTF16(encoding)) {
    // A mark that does not fit ends the call with nothing written and *used at 0.
    if (buffer && maxLength < 2) return 0;
    UInt8 mark[2] = {0xFF, 0xFE};
    if (encoding == kCFStringEncodingUTF16BE) std::swap(mark[0], mark[1]);
    if (buffer) std::memcpy(buffer, mark, 2);
    // The mark counts towards *used but not towards the units returned.
    written = 2;
  }
  size_t converted = 0;
  // ASCII units are the same single bytes in every byte encoding the platform knows.
  if (!isUTF16(encoding)) {
    // Stops at the first non-ASCII unit or a full buffer; the general loop carries on from there,
    // later ASCII included.
    while (converted < count && units[converted] < 0x80 && (!buffer || written < maxLength)) {
      if (buffer) buffer[written] = static_cast<UInt8>(units[converted]);
      ++written;
      ++converted;
    }
  }
  while (converted < count) {
    UInt8 bytes[4];
    size_t consumed = 1;
    size_t size = encodeOne(units + converted, count - converted, encoding, bytes, &consumed);
    if (size == 0) {
      if (lossByte == 0) break;
      // One loss byte stands for one unit, so a surrogate pair going to Mac Roman, ASCII or
      // Latin-1 becomes two of them.
      bytes[0] = lossByte;
      size = 1;
    }
    // A character is written whole or not at all: with room for 4 bytes, two three-byte UTF-8
    // characters give one unit converted and 3 bytes used.
    if (buffer && written + size > maxLength) break;
    if (buffer) std::memcpy(buffer + written, bytes, size);
    written += size;
    converted += consumed;
  }
  *used = written;
  return converted;
}

}  // namespace platform::cf
