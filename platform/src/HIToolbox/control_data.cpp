// Control data by tag (text, password, strings, selection, key filter, font style) and control
// properties by creator and tag.
#include <algorithm>
#include <cstring>

#include "HIToolbox/toolkit_internal.h"
#include "internal/cf_util.h"

using platform::cf::createCFString;
using platform::cf::toUTF8;

namespace platform::toolbox {
namespace {

// A field's selection counts in SInt16, so that is as long as its text may grow.
constexpr size_t kMaxTextBytes = 32767;
// The bullet a password field shows for each character, in the system encoding.
constexpr char kBullet = static_cast<char>(0xA5);

}  // namespace

std::string systemToUTF8(const std::string& systemText) {
  CFStringRef string =
      CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(systemText.data()),
                              static_cast<CFIndex>(systemText.size()), CFStringGetSystemEncoding(), false);
  if (!string) return std::string();
  std::string utf8 = toUTF8(string);
  CFRelease(string);
  return utf8;
}

// Characters the system encoding lacks become '?'.
std::string utf8ToSystem(const std::string& utf8) {
  CFStringRef string = createCFString(utf8);
  if (!string) return std::string();
  CFIndex length = CFStringGetLength(string);
  std::string bytes(static_cast<size_t>(CFStringGetMaximumSizeForEncoding(length, CFStringGetSystemEncoding())), '\0');
  CFIndex used = 0;
  CFStringGetBytes(string, CFRangeMake(0, length), CFStringGetSystemEncoding(), '?', false,
                   reinterpret_cast<UInt8*>(bytes.data()), static_cast<CFIndex>(bytes.size()), &used);
  CFRelease(string);
  bytes.resize(static_cast<size_t>(used));
  return bytes;
}

void replaceText(Control* field, const std::string& systemText) {
  field->text = systemText.substr(0, kMaxTextBytes);
  field->selectionStart = field->selectionEnd = static_cast<SInt16>(field->text.size());
}

}  // namespace platform::toolbox

using namespace platform::toolbox;

namespace {

enum class Shape { Bytes, String, Fixed };

struct TagInfo {
  Shape shape;
  long fixedSize;  // for Shape::Fixed and Shape::String
};

// What a tag holds on a control of this kind; false when the kind does not support it.
bool tagInfo(const Control* control, ResType tag, TagInfo* info) {
  bool edit = control->kind == kControlKindEditText;
  bool staticText = control->kind == kControlKindStaticText;
  switch (tag) {
    case kControlEditTextTextTag:
      *info = {Shape::Bytes, 0};
      return edit || staticText;
    case kControlEditTextCFStringTag:
      *info = {Shape::String, static_cast<long>(sizeof(CFStringRef))};
      return edit || staticText;
    case kControlEditTextPasswordTag:
      *info = {Shape::Bytes, 0};
      return edit && control->password;
    case kControlEditTextPasswordCFStringTag:
      *info = {Shape::String, static_cast<long>(sizeof(CFStringRef))};
      return edit && control->password;
    case kControlEditTextSelectionTag:
      *info = {Shape::Fixed, static_cast<long>(sizeof(ControlEditTextSelectionRec))};
      return edit;
    case kControlEditTextKeyFilterTag:
      *info = {Shape::Fixed, static_cast<long>(sizeof(ControlKeyFilterUPP))};
      return edit;
    case kControlFontStyleTag:
      *info = {Shape::Fixed, static_cast<long>(sizeof(ControlFontStyleRec))};
      return true;
    default:
      return false;
  }
}

// The bytes behind 'text'/'cfst' (shown text: bullets for a password field) or 'pass'/'pwcf' (clear).
std::string textOf(const Control* control, ResType tag) {
  if (control->kind == kControlKindStaticText) return utf8ToSystem(control->title);
  bool clear = tag == kControlEditTextPasswordTag || tag == kControlEditTextPasswordCFStringTag;
  if (control->password && !clear) return std::string(control->text.size(), kBullet);
  return control->text;
}

void setTextOf(Control* control, const std::string& systemText) {
  if (control->kind == kControlKindStaticText) {
    control->title = systemToUTF8(systemText);
  } else {
    replaceText(control, systemText);
  }
}

}  // namespace

// Copies a tag's data out. Text copies at most inBufferSize bytes and reports its whole length in
// *outActualSize; every other tag needs a buffer of exactly its size, else nothing is written.
// A string comes as a new CFStringRef that the caller releases.
OSErr GetControlData(ControlRef inControl, ControlPartCode, ResType inTagName, Size inBufferSize, void* inBuffer,
                     Size* outActualSize) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  TagInfo info;
  if (!tagInfo(control, inTagName, &info)) return errDataNotSupported;
  if (inBufferSize < 0 || (!inBuffer && inBufferSize > 0)) return paramErr;

  if (info.shape == Shape::Bytes) {
    std::string bytes = textOf(control, inTagName);
    size_t copied = std::min(bytes.size(), static_cast<size_t>(inBufferSize));
    if (copied > 0) std::memcpy(inBuffer, bytes.data(), copied);
    if (outActualSize) *outActualSize = static_cast<Size>(bytes.size());
    return noErr;
  }
  if (!inBuffer) return paramErr;
  if (inBufferSize != info.fixedSize) return errDataSizeMismatch;

  switch (inTagName) {
    case kControlEditTextCFStringTag:
    case kControlEditTextPasswordCFStringTag: {
      std::string bytes = textOf(control, inTagName);
      CFStringRef string =
          CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(bytes.data()),
                                  static_cast<CFIndex>(bytes.size()), CFStringGetSystemEncoding(), false);
      if (!string) return memFullErr;
      std::memcpy(inBuffer, &string, sizeof string);
      break;
    }
    case kControlEditTextSelectionTag: {
      ControlEditTextSelectionRec selection = {control->selectionStart, control->selectionEnd};
      std::memcpy(inBuffer, &selection, sizeof selection);
      break;
    }
    case kControlEditTextKeyFilterTag:
      std::memcpy(inBuffer, &control->keyFilter, sizeof control->keyFilter);
      break;
    case kControlFontStyleTag:
      std::memcpy(inBuffer, &control->font, sizeof control->font);
      break;
  }
  if (outActualSize) *outActualSize = info.fixedSize;
  return noErr;
}

// Sets a tag's data. Setting text puts the caret after it. Fixed-size tags and strings need exactly their
// size; a wrong size, a NULL string or another object changes nothing.
OSErr SetControlData(ControlRef inControl, ControlPartCode, ResType inTagName, Size inSize, const void* inData) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  TagInfo info;
  if (!tagInfo(control, inTagName, &info)) return errDataNotSupported;
  if (inSize < 0 || (!inData && inSize > 0)) return paramErr;

  if (info.shape == Shape::Bytes) {
    setTextOf(control,
              inSize > 0 ? std::string(static_cast<const char*>(inData), static_cast<size_t>(inSize)) : std::string());
    return noErr;
  }
  if (inSize != info.fixedSize) return errDataSizeMismatch;

  switch (inTagName) {
    case kControlEditTextCFStringTag:
    case kControlEditTextPasswordCFStringTag: {
      CFStringRef string = nullptr;
      std::memcpy(&string, inData, sizeof string);
      if (!string || CFGetTypeID(string) != CFStringGetTypeID()) return paramErr;
      setTextOf(control, utf8ToSystem(toUTF8(string)));
      break;
    }
    case kControlEditTextSelectionTag: {
      ControlEditTextSelectionRec selection;
      std::memcpy(&selection, inData, sizeof selection);
      // Out-of-range ends (-1, 32767) reach the text's ends, as the field's owner means by them.
      SInt16 length = static_cast<SInt16>(control->text.size());
      SInt16 start = std::clamp<SInt16>(selection.selStart, 0, length);
      SInt16 end = std::clamp<SInt16>(selection.selEnd, 0, length);
      control->selectionStart = std::min(start, end);
      control->selectionEnd = std::max(start, end);
      break;
    }
    case kControlEditTextKeyFilterTag:
      std::memcpy(&control->keyFilter, inData, sizeof control->keyFilter);
      break;
    case kControlFontStyleTag:
      std::memcpy(&control->font, inData, sizeof control->font);
      break;
  }
  return noErr;
}

// The size of a tag's data: the byte length for text, the record or pointer size for the others.
OSErr GetControlDataSize(ControlRef inControl, ControlPartCode, ResType inTagName, Size* outMaxSize) {
  Control* control = controlFrom(inControl);
  if (!control) return errUnknownControl;
  TagInfo info;
  if (!tagInfo(control, inTagName, &info)) return errDataNotSupported;
  if (!outMaxSize) return paramErr;
  *outMaxSize = info.shape == Shape::Bytes ? static_cast<Size>(textOf(control, inTagName).size()) : info.fixedSize;
  return noErr;
}

// Copies a property out; an absent one, or a buffer of another size than the property's, writes nothing.
OSStatus GetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32 bufferSize,
                            UInt32* actualSize, void* propertyBuffer) {
  Control* owner = controlFrom(control);
  if (!owner) return errUnknownControl;
  auto found = owner->properties.find({propertyCreator, propertyTag});
  if (found == owner->properties.end()) return errControlPropertyNotFoundErr;
  const std::vector<UInt8>& bytes = found->second;
  if (!propertyBuffer && bufferSize > 0) return paramErr;
  if (bufferSize != bytes.size()) return errDataSizeMismatch;
  if (!bytes.empty()) std::memcpy(propertyBuffer, bytes.data(), bytes.size());
  if (actualSize) *actualSize = static_cast<UInt32>(bytes.size());
  return noErr;
}

OSStatus GetControlPropertySize(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32* size) {
  Control* owner = controlFrom(control);
  if (!owner) return errUnknownControl;
  if (!size) return paramErr;
  auto found = owner->properties.find({propertyCreator, propertyTag});
  if (found == owner->properties.end()) return errControlPropertyNotFoundErr;
  *size = static_cast<UInt32>(found->second.size());
  return noErr;
}

// Stores the bytes as they are; the platform never looks into them.
OSStatus SetControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag, UInt32 propertySize,
                            const void* propertyData) {
  Control* owner = controlFrom(control);
  if (!owner) return errUnknownControl;
  if (!propertyData && propertySize > 0) return paramErr;
  const UInt8* bytes = static_cast<const UInt8*>(propertyData);
  owner->properties[{propertyCreator, propertyTag}] = std::vector<UInt8>(bytes, bytes + propertySize);
  return noErr;
}

OSStatus RemoveControlProperty(ControlRef control, OSType propertyCreator, OSType propertyTag) {
  Control* owner = controlFrom(control);
  if (!owner) return errUnknownControl;
  return owner->properties.erase({propertyCreator, propertyTag}) ? noErr : errControlPropertyNotFoundErr;
}
