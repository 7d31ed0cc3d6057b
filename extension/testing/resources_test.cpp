// The bundle's resources as the built Accounting.plugin carries them: the property list the plug-in
// service reads, the strings table, the status images, and the nib's windows, read back through the
// platform as the extension reads them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "driver/toolkit.h"
#include "plugin/constants.h"
#include "testing/dialog_fixture.h"

namespace {

using accounting_testing::accountingBundle;
using platform::driver::allControls;
using platform::driver::ControlState;
using platform::driver::readControl;

std::string text(CFTypeRef value) {
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return "<not a string>";
  char buffer[512];
  if (!CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8))
    return "<unconvertible>";
  return buffer;
}

TEST(InfoPlist, NamesTheBundleItsExecutableAndRegion) {
  CFBundleRef bundle = accountingBundle();
  EXPECT_EQ(text(CFBundleGetIdentifier(bundle)), "com.orvan.print.pde.Accounting_lpx610_620");
  EXPECT_EQ(text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleExecutable"))), "Accounting");
  EXPECT_EQ(text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleDevelopmentRegion"))), "English");
  EXPECT_EQ(text(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFPlugInDynamicRegistration"))), "NO");
  // The plug-in itself finds its bundle by this identifier.
  EXPECT_EQ(CFBundleGetBundleWithIdentifier(kAccountingBundleID) != nullptr, true);
}

TEST(StringsTable, HasARealTextForEveryKey) {
  const char* keys[] = {"Accounting",
                        " Accounting",
                        " Enabled",
                        " Disabled",
                        "Cancel Alert",
                        "Bad Default Codes Message",
                        "Bad Default Code Characters Message",
                        "Default Code Too Long Message"};
  for (const char* key : keys) {
    SCOPED_TRACE(std::string("\"") + key + "\"");
    CFStringRef keyString = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
    CFStringRef value = CFBundleCopyLocalizedString(accountingBundle(), keyString, CFSTR("<missing>"), nullptr);
    std::string found = text(value);
    EXPECT_NE(found, "<missing>");
    EXPECT_FALSE(found.empty());
    EXPECT_NE(found.front(), ' ') << "a text of its own, not the key's blank-led placeholder";
    if (value) CFRelease(value);
    CFRelease(keyString);
  }
}

TEST(StatusImages, AreSmallGIFsInTheResourcesDirectory) {
  for (const char* name : {"Accounting-On.gif", "Accounting-Off.gif"}) {
    SCOPED_TRACE(name);
    std::ifstream file(std::string(ACCOUNTING_BUNDLE_DIR "/Contents/Resources/") + name, std::ios::binary);
    ASSERT_TRUE(file.good());
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    auto le16 = [&](size_t at) { return (unsigned char)bytes[at] | ((unsigned char)bytes[at + 1] << 8); };
    EXPECT_EQ(le16(6), 32);
    EXPECT_EQ(le16(8), 32);
  }
}

// A window of the nib, disposed of with its controls when the test ends.
class NibWindow {
 public:
  explicit NibWindow(const char* name) {
    IBNibRef nib = nullptr;
    status_ = CreateNibReferenceWithCFBundle(accountingBundle(), kAccountingNibName, &nib);
    if (status_ != noErr) return;
    CFStringRef windowName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingUTF8);
    status_ = CreateWindowFromNib(nib, windowName, &window_);
    CFRelease(windowName);
    DisposeNibReference(nib);
  }
  ~NibWindow() {
    if (window_) DisposeWindow(window_);
  }
  NibWindow(const NibWindow&) = delete;
  NibWindow& operator=(const NibWindow&) = delete;

  OSStatus status() const { return status_; }
  WindowRef window() const { return window_; }
  ControlRef control(SInt32 id) const { return accounting_testing::accountingControl(window_, id); }
  Rect bounds(SInt32 id) const {
    Rect r = {0, 0, 0, 0};
    if (ControlRef c = control(id)) GetControlBounds(c, &r);
    return r;
  }

 private:
  OSStatus status_ = noErr;
  WindowRef window_ = nullptr;
};

struct FixedControl {
  SInt32 id;
  OSType kind;
};

void expectControls(const NibWindow& nib, const std::vector<FixedControl>& fixed) {
  for (const FixedControl& expected : fixed) {
    SCOPED_TRACE(expected.id);
    ControlRef control = nib.control(expected.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(readControl(control).kind, expected.kind);
  }
  for (ControlRef control : allControls(nib.window())) {
    ControlID id = {};
    GetControlID(control, &id);
    EXPECT_EQ(id.signature, (OSType)'ORVa') << "control " << id.id;
  }
}

bool overlap(const Rect& a, const Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool inside(const Rect& inner, const Rect& outer) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
         inner.right <= outer.right;
}

// No two of the given controls overlap, with the bounds given for those that have moved.
void expectNoOverlap(const NibWindow& nib, const std::vector<SInt32>& ids, std::map<SInt32, Rect> moved = {}) {
  auto boundsOf = [&](SInt32 id) { return moved.count(id) ? moved[id] : nib.bounds(id); };
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j)
      EXPECT_FALSE(overlap(boundsOf(ids[i]), boundsOf(ids[j]))) << ids[i] << " and " << ids[j];
}

std::vector<SInt32> withoutIDs(std::vector<SInt32> ids, std::initializer_list<SInt32> dropped) {
  for (SInt32 id : dropped) std::erase(ids, id);
  return ids;
}

TEST(PanelNib, HoldsEveryControlInThePaneOfTheFixedKind) {
  NibWindow nib("Window");
  ASSERT_EQ(nib.status(), noErr);
  expectControls(nib, {{50, kControlKindUserPane},
                       {100, kControlKindPopupButton},
                       {101, kControlKindImageWell},
                       {200, kControlKindRadioButton},
                       {300, kControlKindRadioButton},
                       {202, kControlKindCheckBox},
                       {203, kControlKindCheckBox},
                       {301, kControlKindStaticText},
                       {303, kControlKindStaticText},
                       {302, kControlKindEditText},
                       {304, kControlKindEditText},
                       {92, kControlKindPopupButton},
                       {93, kControlKindStaticText},
                       {91, kControlKindStaticText}});

  ControlRef pane = nib.control(kContentPaneID);
  ASSERT_NE(pane, nullptr);
  for (ControlRef control : allControls(nib.window())) {
    if (control == pane) continue;
    ControlRef parent = nullptr;
    GetSuperControl(control, &parent);
    EXPECT_EQ(parent, pane) << "every panel control moves with the pane";
    Rect bounds;
    GetControlBounds(control, &bounds);
    Rect paneBounds = nib.bounds(kContentPaneID);
    EXPECT_TRUE(inside(bounds, paneBounds)) << readControl(control).id.id;
  }

  for (SInt32 popup : {kModePopupID, kAccountTypePopupID}) {
    ControlState state = readControl(nib.control(popup));
    EXPECT_EQ(state.items.size(), 3u) << popup;
    EXPECT_EQ(state.minimum, 1) << popup;
    EXPECT_EQ(state.maximum, 3) << popup;
  }
  EXPECT_EQ(readControl(nib.control(kModePopupID)).items,
            (std::vector<std::string>{"Accounting off", "Tallydex accounting", "Extended accounting"}));

  int helpButtons = 0;
  for (ControlRef control : allControls(nib.window())) {
    UInt32 command = 0;
    if (readControl(control).kind == kControlKindHelpButton && GetControlCommandID(control, &command) == noErr &&
        command == kAccountingHelpCommand)
      ++helpButtons;
  }
  EXPECT_EQ(helpButtons, 1);
}

TEST(PanelNib, PaneFitsTheDialogsUserPane) {
  NibWindow nib("Window");
  ASSERT_EQ(nib.status(), noErr);
  Rect pane = nib.bounds(kContentPaneID);
  EXPECT_LE(pane.right - pane.left, 500);
  EXPECT_LE(pane.bottom - pane.top, 378);
  Rect status = nib.bounds(kStatusImageID);
  EXPECT_EQ(status.right - status.left, 32);
  EXPECT_EQ(status.bottom - status.top, 32);
}

// What the layout by mode shows must never collide, also after the extended layout has moved the
// account-ID label to the account-type label's row and the field 8 units below it.
TEST(PanelNib, EveryModesLayoutKeepsControlsApart) {
  NibWindow nib("Window");
  ASSERT_EQ(nib.status(), noErr);
  std::vector<SInt32> panel;
  for (ControlRef control : allControls(nib.window()))
    if (control != nib.control(kContentPaneID)) panel.push_back(readControl(control).id.id);

  Rect typeLabel = nib.bounds(kAccountTypeLabelID);
  Rect label = nib.bounds(kAccountIDLabelID);
  Rect field = nib.bounds(kAccountIDFieldID);
  // A top of 0 reads as "not moved" to the layout.
  EXPECT_NE(label.top, 0);
  EXPECT_NE(field.top, 0);
  EXPECT_GT(label.top, typeLabel.bottom) << "the account-ID label sits below the account-type label";
  EXPECT_GT(field.top, typeLabel.bottom);

  Rect movedLabel = {typeLabel.top, label.left, (SInt16)(typeLabel.top + (label.bottom - label.top)), label.right};
  Rect movedField = {(SInt16)(movedLabel.bottom + 8), field.left,
                     (SInt16)(movedLabel.bottom + 8 + (field.bottom - field.top)), field.right};

  {
    SCOPED_TRACE("off");
    expectNoOverlap(nib, withoutIDs(panel, {200, 300, 302, 301, 304, 303, 202, 203, 92, 93}));
  }
  {
    SCOPED_TRACE("Tallydex");
    expectNoOverlap(nib, withoutIDs(panel, {kOffNoticeID}));
  }
  {
    SCOPED_TRACE("extended");
    expectNoOverlap(nib, withoutIDs(panel, {kOffNoticeID, kAccountTypePopupID, kAccountTypeLabelID}),
                    {{kAccountIDLabelID, movedLabel}, {kAccountIDFieldID, movedField}});
  }
}

class PromptNib : public ::testing::TestWithParam<const char*> {};

TEST_P(PromptNib, HoldsTheIdentifierFieldsAndButtons) {
  NibWindow nib(GetParam());
  ASSERT_EQ(nib.status(), noErr);
  expectControls(nib, {{501, kControlKindEditText},
                       {502, kControlKindStaticText},
                       {503, kControlKindEditText},
                       {505, kControlKindPopupButton},
                       {1000, kControlKindPushButton},
                       {1001, kControlKindPushButton}});

  ControlRef button = nullptr;
  EXPECT_EQ(GetWindowDefaultButton(nib.window(), &button), noErr);
  EXPECT_EQ(button, nib.control(kPromptOKButtonID));
  EXPECT_EQ(GetWindowCancelButton(nib.window(), &button), noErr);
  EXPECT_EQ(button, nib.control(kPromptCancelButtonID));

  ControlState type = readControl(nib.control(kPromptAccountTypePopupID));
  EXPECT_EQ(type.items.size(), 3u);
  EXPECT_EQ(type.maximum, 3);
  for (SInt32 field : {kPromptUserIDFieldID, kPromptAccountIDFieldID}) {
    ControlState state = readControl(nib.control(field));
    EXPECT_FALSE(state.password) << field << ": masking is the extension's to decide";
    EXPECT_EQ(state.text, "") << field;
  }

  std::vector<SInt32> ids;
  int helpButtons = 0;
  for (ControlRef control : allControls(nib.window())) {
    ControlState state = readControl(control);
    ids.push_back(state.id.id);
    UInt32 command = 0;
    if (state.kind == kControlKindHelpButton && GetControlCommandID(control, &command) == noErr &&
        command == kPromptHelpCommand)
      ++helpButtons;
    Rect window;
    GetWindowPortBounds(nib.window(), &window);
    EXPECT_TRUE(inside(state.bounds, window)) << state.id.id;
  }
  EXPECT_EQ(helpButtons, 1);
  expectNoOverlap(nib, ids);
}

INSTANTIATE_TEST_SUITE_P(Windows, PromptNib, ::testing::Values("Tallydex", "Accounting"));

}  // namespace
