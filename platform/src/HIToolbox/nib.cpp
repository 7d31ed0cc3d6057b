// Nib files: property lists in a bundle's resources that describe named windows and their controls
// (the format is in docs/nib-format.md).
#include <filesystem>
#include <string>
#include <unordered_set>

#include "HIToolbox/toolkit_internal.h"
#include "internal/cf_util.h"
#include "internal/ledger.h"

struct OpaqueIBNibRef {
  CFDictionaryRef windows = nullptr;  // window name -> description, retained
};

namespace platform::internal {
namespace {

// A nib that does not follow the format.
constexpr OSStatus kMalformedNib = kIBCarbonRuntimeObjectNotOfRequestedType;
// What a help button sends unless its nib says otherwise.
constexpr OSType kHelpButtonCommand = 'help';

std::unordered_set<IBNibRef>& liveNibs() {
  static std::unordered_set<IBNibRef> nibs;
  return nibs;
}

bool isA(CFTypeRef value, CFTypeID type) { return value && CFGetTypeID(value) == type; }

// Reads typed values out of one description; the first value of a wrong type marks the whole nib bad.
class Description {
 public:
  explicit Description(CFDictionaryRef dictionary) : dictionary_(dictionary) {}
  bool ok() const { return ok_; }
  bool has(const char* key) const { return value(key) != nullptr; }

  std::string string(const char* key, const std::string& fallback = std::string()) {
    CFTypeRef found = value(key);
    if (!found) return fallback;
    if (!isA(found, CFStringGetTypeID())) return fail(fallback);
    return toUTF8(static_cast<CFStringRef>(found));
  }

  SInt32 integer(const char* key, SInt32 fallback) {
    CFTypeRef found = value(key);
    if (!found) return fallback;
    SInt32 number = 0;
    if (!isA(found, CFNumberGetTypeID()) || !CFNumberGetValue(static_cast<CFNumberRef>(found), kCFNumberSInt32Type,
                                                              &number)) {
      return fail(fallback);
    }
    return number;
  }

  bool boolean(const char* key, bool fallback) {
    CFTypeRef found = value(key);
    if (!found) return fallback;
    if (!isA(found, CFBooleanGetTypeID())) return fail(fallback);
    return CFBooleanGetValue(static_cast<CFBooleanRef>(found)) != 0;
  }

  // A four-character code, such as a signature or a command.
  OSType code(const char* key, OSType fallback) {
    if (!has(key)) return fallback;
    std::string text = utf8ToSystem(string(key));
    if (text.size() != 4) return fail(fallback);
    return PLATFORM_FOURCC(text[0], text[1], text[2], text[3]);
  }

  // [top, left, bottom, right]
  Rect rect(const char* key) {
    CFTypeRef found = value(key);
    if (!isA(found, CFArrayGetTypeID()) || CFArrayGetCount(static_cast<CFArrayRef>(found)) != 4) return fail(Rect{});
    SInt16 sides[4] = {};
    for (CFIndex i = 0; i < 4; ++i) {
      CFTypeRef side = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(found), i);
      SInt16 number = 0;
      if (!isA(side, CFNumberGetTypeID()) ||
          !CFNumberGetValue(static_cast<CFNumberRef>(side), kCFNumberSInt16Type, &number)) {
        return fail(Rect{});
      }
      sides[i] = number;
    }
    return Rect{sides[0], sides[1], sides[2], sides[3]};
  }

  std::vector<std::string> strings(const char* key) {
    std::vector<std::string> list;
    CFTypeRef found = value(key);
    if (!found) return list;
    if (!isA(found, CFArrayGetTypeID())) return fail(list);
    for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(found)); ++i) {
      CFTypeRef item = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(found), i);
      if (!isA(item, CFStringGetTypeID())) return fail(std::vector<std::string>());
      list.push_back(toUTF8(static_cast<CFStringRef>(item)));
    }
    return list;
  }

  // The descriptions in an array of dictionaries.
  std::vector<CFDictionaryRef> dictionaries(const char* key) {
    std::vector<CFDictionaryRef> list;
    CFTypeRef found = value(key);
    if (!found) return list;
    if (!isA(found, CFArrayGetTypeID())) return fail(list);
    for (CFIndex i = 0; i < CFArrayGetCount(static_cast<CFArrayRef>(found)); ++i) {
      CFTypeRef item = CFArrayGetValueAtIndex(static_cast<CFArrayRef>(found), i);
      if (!isA(item, CFDictionaryGetTypeID())) return fail(std::vector<CFDictionaryRef>());
      list.push_back(static_cast<CFDictionaryRef>(item));
    }
    return list;
  }

 private:
  CFTypeRef value(const char* key) const {
    CFStringRef name = createCFString(key);
    CFTypeRef found = name ? CFDictionaryGetValue(dictionary_, name) : nullptr;
    if (name) CFRelease(name);
    return found;
  }
  template <typename T>
  T fail(T fallback) {
    ok_ = false;
    return fallback;
  }

  CFDictionaryRef dictionary_;
  bool ok_ = true;
};

bool kindNamed(const std::string& name, OSType* kind) {
  static const std::pair<const char*, OSType> kinds[] = {
      {"userPane", kControlKindUserPane},       {"popupButton", kControlKindPopupButton},
      {"checkBox", kControlKindCheckBox},       {"radioButton", kControlKindRadioButton},
      {"pushButton", kControlKindPushButton},   {"editText", kControlKindEditText},
      {"staticText", kControlKindStaticText},   {"imageWell", kControlKindImageWell},
      {"helpButton", kControlKindHelpButton}};
  for (const auto& [each, code] : kinds) {
    if (name == each) {
      *kind = code;
      return true;
    }
  }
  return false;
}

// Builds one control (and what it embeds) into container; false when its description is malformed.
bool buildControl(Window* window, Control* container, CFDictionaryRef dictionary) {
  Description description(dictionary);
  OSType kind = 0;
  if (!kindNamed(description.string("kind"), &kind)) return false;
  if (!description.has("signature") || !description.has("id") || !description.has("bounds")) return false;
  Rect bounds = description.rect("bounds");
  OSType signature = description.code("signature", 0);
  SInt32 number = description.integer("id", 0);
  if (!description.ok()) return false;

  Control* control = newControl(window, kind, bounds);
  if (container != window->root) EmbedControl(refOf(control), refOf(container));
  control->id = ControlID{signature, number};
  control->title = description.string("title");
  control->items = description.strings("items");
  if (kind == kControlKindPopupButton) {
    control->minimum = control->items.empty() ? 0 : 1;
    control->maximum = static_cast<SInt32>(control->items.size());
    control->value = 1;
  }
  control->minimum = description.integer("minimum", control->minimum);
  control->maximum = description.integer("maximum", control->maximum);
  control->value = description.integer("value", control->value);
  clampValue(control);
  if (kind == kControlKindEditText) {
    control->password = description.boolean("password", false);
    replaceText(control, utf8ToSystem(description.string("text")));
  }
  control->command = description.code("command", kind == kControlKindHelpButton ? kHelpButtonCommand : 0);
  control->visible = description.boolean("visible", true);
  control->enabled = description.boolean("enabled", true);
  std::vector<CFDictionaryRef> embedded = description.dictionaries("controls");
  if (!description.ok()) return false;
  if (!embedded.empty() && kind != kControlKindUserPane) return false;
  for (CFDictionaryRef each : embedded) {
    if (!buildControl(window, control, each)) return false;
  }
  return true;
}

// The control numbered number in the window, whatever its signature.
Control* controlNumbered(Window* window, SInt32 number) {
  for (Control* control : windowControls(window)) {
    if (control->id.id == number) return control;
  }
  return nullptr;
}

OSStatus buildWindow(CFDictionaryRef dictionary, const std::string& name, Window** outWindow) {
  Description description(dictionary);
  if (!description.has("bounds")) return kMalformedNib;
  Rect bounds = description.rect("bounds");
  std::string title = description.string("title");
  std::vector<CFDictionaryRef> controls = description.dictionaries("controls");
  if (!description.ok()) return kMalformedNib;

  Window* window = newWindow(title, bounds);
  window->nibName = name;
  bool built = true;
  for (CFDictionaryRef each : controls) built = built && buildControl(window, window->root, each);
  for (const char* key : {"defaultButton", "cancelButton"}) {
    if (!built || !description.has(key)) continue;
    Control* button = controlNumbered(window, description.integer(key, 0));
    built = description.ok() && button != nullptr;
    (std::string(key) == "defaultButton" ? window->defaultButton : window->cancelButton) = button;
  }
  if (!built) {
    DisposeWindow(refOf(window));
    return kMalformedNib;
  }
  *outWindow = window;
  return noErr;
}

}  // namespace
}  // namespace platform::internal

using namespace platform::internal;

// Opens Name.nib from the bundle's Resources/<development region>.lproj/, else Resources/.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef* outNibRef) {
  if (!outNibRef || !isA(inBundle, CFBundleGetTypeID()) || !isA(inNibName, CFStringGetTypeID())) return paramErr;
  CFURLRef url = CFBundleCopyResourceURL(inBundle, inNibName, CFSTR("nib"), nullptr);
  if (!url) return kIBCarbonRuntimeCantFindNibFile;
  std::string path = pathOf(url);
  CFRelease(url);
  // A nib is a file; anything else by its name (a pipe would wait for a writer forever) is not one.
  std::error_code notAFile;
  if (!std::filesystem::is_regular_file(path, notAFile)) return kMalformedNib;
  std::string error;
  CFPropertyListRef plist = readPropertyListFile(path, &error);
  if (!plist) return kMalformedNib;  // the file is there: it does not read as a property list
  CFStringRef windowsKey = createCFString("windows");
  CFTypeRef windows = isA(plist, CFDictionaryGetTypeID())
                          ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist), windowsKey)
                          : nullptr;
  CFRelease(windowsKey);
  if (!isA(windows, CFDictionaryGetTypeID())) {
    CFRelease(plist);
    return kMalformedNib;
  }
  IBNibRef nib = new OpaqueIBNibRef;
  nib->windows = static_cast<CFDictionaryRef>(CFRetain(windows));
  CFRelease(plist);
  liveNibs().insert(nib);
  ledgerAdd("NibRef");
  *outNibRef = nib;
  return noErr;
}

void DisposeNibReference(IBNibRef inNibRef) {
  if (!inNibRef || !liveNibs().erase(inNibRef)) return;
  CFRelease(inNibRef->windows);
  ledgerRemove("NibRef");
  delete inNibRef;
}

// Builds the named window, hidden, with its controls, default and cancel buttons.
OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef* outWindow) {
  if (!inNibRef || !liveNibs().count(inNibRef) || !outWindow || !isA(inName, CFStringGetTypeID())) return paramErr;
  CFTypeRef description = CFDictionaryGetValue(inNibRef->windows, inName);
  if (!description) return kIBCarbonRuntimeCantFindObject;
  if (!isA(description, CFDictionaryGetTypeID())) return kMalformedNib;
  Window* window = nullptr;
  OSStatus status = buildWindow(static_cast<CFDictionaryRef>(description), toUTF8(inName), &window);
  if (status == noErr) *outWindow = refOf(window);
  return status;
}
