// Nib files: property lists in a bundle's resources that describe named windows and their controls
// (the format is in docs/nib-format.md).
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreFoundation/property_list.h"
#include "HIToolbox/toolkit_internal.h"
#include "internal/cf_util.h"
#include "internal/parsed_file_cache.h"
#include "objects/live_registry.h"

using platform::cf::createCFString;
using platform::cf::pathOf;
using platform::cf::toUTF8;

namespace platform::toolbox {
namespace {

// A nib that does not follow the format.
constexpr OSStatus kMalformedNib = kIBCarbonRuntimeObjectNotOfRequestedType;
// What a help button sends unless its nib says otherwise.
constexpr OSType kHelpButtonCommand = 'help';

constinit objects::LiveRegistry<OpaqueIBNibRef, IBNibRef> gNibs("NibRef");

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
    if (!isA(found, CFNumberGetTypeID()) ||
        !CFNumberGetValue(static_cast<CFNumberRef>(found), kCFNumberSInt32Type, &number)) {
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
      {"userPane", kControlKindUserPane},     {"popupButton", kControlKindPopupButton},
      {"checkBox", kControlKindCheckBox},     {"radioButton", kControlKindRadioButton},
      {"pushButton", kControlKindPushButton}, {"editText", kControlKindEditText},
      {"staticText", kControlKindStaticText}, {"imageWell", kControlKindImageWell},
      {"helpButton", kControlKindHelpButton}};
  for (const auto& [each, code] : kinds) {
    if (name == each) {
      *kind = code;
      return true;
    }
  }
  return false;
}

// One control of a nib as plain data, read and checked once per file: building a window from it again
// costs no property-list work.
struct ControlPlan {
  OSType kind = 0;
  Rect bounds{};
  OSType signature = 0;
  SInt32 number = 0;
  std::string title;
  std::vector<std::string> items;
  // What the nib gives; absent ones keep what the kind starts with.
  std::optional<SInt32> minimum, maximum, value;
  bool password = false;
  std::string text;  // system encoding
  OSType command = 0;
  bool visible = true;
  bool enabled = true;
  std::vector<ControlPlan> embedded;
};

struct WindowPlan {
  bool wellFormed = false;  // false: asking for the window gives kMalformedNib
  Rect bounds{};
  std::string title;
  std::vector<ControlPlan> controls;
  std::optional<SInt32> defaultButton, cancelButton;  // control numbers
};

// Reads one control description (and what it embeds); false when it is malformed.
bool describeControl(CFDictionaryRef dictionary, ControlPlan* plan) {
  Description description(dictionary);
  if (!kindNamed(description.string("kind"), &plan->kind)) return false;
  if (!description.has("signature") || !description.has("id") || !description.has("bounds")) return false;
  plan->bounds = description.rect("bounds");
  plan->signature = description.code("signature", 0);
  plan->number = description.integer("id", 0);
  plan->title = description.string("title");
  plan->items = description.strings("items");
  for (auto [key, field] :
       {std::pair{"minimum", &plan->minimum}, std::pair{"maximum", &plan->maximum}, std::pair{"value", &plan->value}}) {
    if (description.has(key)) *field = description.integer(key, 0);
  }
  if (plan->kind == kControlKindEditText) {
    plan->password = description.boolean("password", false);
    plan->text = utf8ToSystem(description.string("text"));
  }
  plan->command = description.code("command", plan->kind == kControlKindHelpButton ? kHelpButtonCommand : 0);
  plan->visible = description.boolean("visible", true);
  plan->enabled = description.boolean("enabled", true);
  std::vector<CFDictionaryRef> embedded = description.dictionaries("controls");
  if (!description.ok()) return false;
  if (!embedded.empty() && plan->kind != kControlKindUserPane) return false;
  plan->embedded.resize(embedded.size());
  for (size_t i = 0; i < embedded.size(); ++i) {
    if (!describeControl(embedded[i], &plan->embedded[i])) return false;
  }
  return true;
}

WindowPlan describeWindow(CFDictionaryRef dictionary) {
  WindowPlan plan;
  Description description(dictionary);
  if (!description.has("bounds")) return plan;
  plan.bounds = description.rect("bounds");
  plan.title = description.string("title");
  std::vector<CFDictionaryRef> controls = description.dictionaries("controls");
  if (description.has("defaultButton")) plan.defaultButton = description.integer("defaultButton", 0);
  if (description.has("cancelButton")) plan.cancelButton = description.integer("cancelButton", 0);
  if (!description.ok()) return plan;
  plan.controls.resize(controls.size());
  for (size_t i = 0; i < controls.size(); ++i) {
    if (!describeControl(controls[i], &plan.controls[i])) return plan;
  }
  plan.wellFormed = true;
  return plan;
}

void buildControl(Window* window, Control* container, const ControlPlan& plan) {
  Control* control = newControl(window, plan.kind, plan.bounds);
  if (container != window->root) EmbedControl(refOf(control), refOf(container));
  control->id = ControlID{plan.signature, plan.number};
  control->title = plan.title;
  control->items = plan.items;
  if (plan.kind == kControlKindPopupButton) {
    control->minimum = control->items.empty() ? 0 : 1;
    control->maximum = static_cast<SInt32>(control->items.size());
    control->value = 1;
  }
  control->minimum = plan.minimum.value_or(control->minimum);
  control->maximum = plan.maximum.value_or(control->maximum);
  control->value = plan.value.value_or(control->value);
  clampValue(control);
  if (plan.kind == kControlKindEditText) {
    control->password = plan.password;
    replaceText(control, plan.text);
  }
  control->command = plan.command;
  control->visible = plan.visible;
  control->enabled = plan.enabled;
  for (const ControlPlan& each : plan.embedded) buildControl(window, control, each);
}

// The control numbered number in the window, whatever its signature.
Control* controlNumbered(Window* window, SInt32 number) {
  for (Control* control : windowControls(window)) {
    if (control->id.id == number) return control;
  }
  return nullptr;
}

OSStatus buildWindow(const WindowPlan& plan, const std::string& name, Window** outWindow) {
  if (!plan.wellFormed) return kMalformedNib;
  Window* window = newWindow(plan.title, plan.bounds);
  window->nibName = name;
  for (const ControlPlan& each : plan.controls) buildControl(window, window->root, each);
  bool built = true;
  if (plan.defaultButton) built = (window->defaultButton = controlNumbered(window, *plan.defaultButton)) != nullptr;
  if (built && plan.cancelButton)
    built = (window->cancelButton = controlNumbered(window, *plan.cancelButton)) != nullptr;
  if (!built) {
    DisposeWindow(refOf(window));
    return kMalformedNib;
  }
  *outWindow = window;
  return noErr;
}

std::u16string unitsOf(CFStringRef string) {
  std::u16string units(static_cast<size_t>(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRange{0, static_cast<CFIndex>(units.size())},
                        reinterpret_cast<UniChar*>(units.data()));
  return units;
}

// A nib file's windows by name; nullopt for a name whose description is not a dictionary.
using NibContents = std::map<std::u16string, std::optional<WindowPlan>>;

// The contents of a nib file's bytes; nullptr when they are not a nib.
std::shared_ptr<const NibContents> parseNib(const std::string& bytes) {
  CFPropertyListRef plist =
      cf::propertyListFromBytes(bytes.data(), bytes.size(), kCFPropertyListImmutable, nullptr, nullptr);
  if (!plist) return nullptr;
  CFStringRef windowsKey = createCFString("windows");
  CFTypeRef windows = isA(plist, CFDictionaryGetTypeID())
                          ? CFDictionaryGetValue(static_cast<CFDictionaryRef>(plist), windowsKey)
                          : nullptr;
  CFRelease(windowsKey);
  std::shared_ptr<NibContents> contents;
  if (isA(windows, CFDictionaryGetTypeID())) {
    contents = std::make_shared<NibContents>();
    auto dictionary = static_cast<CFDictionaryRef>(windows);
    CFIndex count = CFDictionaryGetCount(dictionary);
    std::vector<const void*> names(static_cast<size_t>(count)), descriptions(static_cast<size_t>(count));
    CFDictionaryGetKeysAndValues(dictionary, names.data(), descriptions.data());
    for (size_t i = 0; i < names.size(); ++i) {
      if (!isA(names[i], CFStringGetTypeID())) continue;  // no CFString name can ask for it
      std::optional<WindowPlan>& entry = (*contents)[unitsOf(static_cast<CFStringRef>(names[i]))];
      if (isA(descriptions[i], CFDictionaryGetTypeID()))
        entry = describeWindow(static_cast<CFDictionaryRef>(descriptions[i]));
    }
  }
  CFRelease(plist);
  return contents;
}

// The contents of the nib file at path; nullptr when it cannot be read or is no nib.
std::shared_ptr<const NibContents> nibContents(const std::string& path) {
  // Never destroyed, so that a nib opened during exit still finds it.
  static auto& cache = *new internal::ParsedFileCache<NibContents>(parseNib);
  return cache.get(path);
}

}  // namespace
}  // namespace platform::toolbox

struct OpaqueIBNibRef {
  std::shared_ptr<const platform::toolbox::NibContents> windows;
};

using namespace platform::toolbox;

// Opens Name.nib as the bundle finds its resources: in its localization's folder, then its development
// region's, then Resources/.
OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef* outNibRef) {
  if (!outNibRef || !isA(inBundle, CFBundleGetTypeID()) || !isA(inNibName, CFStringGetTypeID())) return paramErr;
  CFURLRef url = CFBundleCopyResourceURL(inBundle, inNibName, CFSTR("nib"), nullptr);
  if (!url) return kIBCarbonRuntimeCantFindNibFile;
  std::string path = pathOf(url);
  CFRelease(url);
  // The file is there: it does not read as a nib (a directory or a pipe by its name does not either).
  std::shared_ptr<const NibContents> contents = nibContents(path);
  if (!contents) return kMalformedNib;
  *outNibRef = gNibs.add(new OpaqueIBNibRef{std::move(contents)});
  return noErr;
}

void DisposeNibReference(IBNibRef inNibRef) {
  if (!gNibs.remove(inNibRef)) return;
  delete inNibRef;
}

// Builds the named window, hidden, with its controls, default and cancel buttons.
OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef* outWindow) {
  if (!gNibs.find(inNibRef) || !outWindow || !isA(inName, CFStringGetTypeID())) return paramErr;
  auto found = inNibRef->windows->find(unitsOf(inName));
  if (found == inNibRef->windows->end()) return kIBCarbonRuntimeCantFindObject;
  if (!found->second) return kMalformedNib;
  Window* window = nullptr;
  OSStatus status = buildWindow(*found->second, toUTF8(inName), &window);
  if (status == noErr) *outWindow = refOf(window);
  return status;
}
