#include "panel/layout.h"

#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "QuickDraw/port_internal.h"
#include "driver/toolkit.h"

namespace {

using platform::driver::readControl;

bool sameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

std::string describe(const Rect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

#define EXPECT_RECT(expected, actual) EXPECT_TRUE(sameRect(expected, actual)) << describe(actual)

// Where the test panel's controls stand before any layout. The account-type label is at top 40; the
// account-ID label below it at top 70 and 16 high; its field 22 high.
const Rect kTypeLabelBounds = {40, 20, 56, 120};
const Rect kTypePopupBounds = {40, 130, 60, 250};
const Rect kAccountLabelBounds = {70, 20, 86, 120};
const Rect kAccountFieldBounds = {94, 20, 116, 200};

struct PanelControl {
  SInt32 id;
  ControlRef AccountingContext::*field;
};

// The controls whose visibility the layout decides.
const PanelControl kLaidOutControls[] = {
    {kPromptRadioID, &AccountingContext::promptRadio},
    {kDefaultsRadioID, &AccountingContext::defaultsRadio},
    {kUserIDFieldID, &AccountingContext::userIDField},
    {kUserIDLabelID, &AccountingContext::userIDLabel},
    {kAccountIDFieldID, &AccountingContext::accountIDField},
    {kAccountIDLabelID, &AccountingContext::accountIDLabel},
    {kMaskUserIDCheckboxID, &AccountingContext::maskUserIDCheckbox},
    {kMaskAccountIDCheckboxID, &AccountingContext::maskAccountIDCheckbox},
    {kAccountTypePopupID, &AccountingContext::accountTypePopup},
    {kAccountTypeLabelID, &AccountingContext::accountTypeLabel},
    {kOffNoticeID, &AccountingContext::offNotice},
};

// The panel's controls made directly in a window of their own, their references in a record as panel
// construction leaves them; the record starts as Prologue leaves it.
class TestPanel {
 public:
  TestPanel() {
    memset(&context, 0, sizeof(context));
    window = platform::driver::makeWindow("Panel", Rect{0, 0, 300, 300});
    context.accountingMode = kAccountingOff;
    context.accountType = 1;

    CFStringRef items[] = {CFSTR("One"), CFSTR("Two"), CFSTR("Three")};
    CFArrayRef itemArray = CFArrayCreate(nullptr, (const void**)items, 3, &kCFTypeArrayCallBacks);
    Rect modeBounds = {10, 20, 30, 200};
    CreatePopupButtonControlWithItems(window, &modeBounds, nullptr, itemArray, 1, &context.modePopup);
    CreatePopupButtonControlWithItems(window, &kTypePopupBounds, nullptr, itemArray, 1, &context.accountTypePopup);
    CFRelease(itemArray);

    Rect imageBounds = {10, 220, 42, 252};
    CreateImageWellControl(window, &imageBounds, &context.statusImage);
    CreateStaticTextControl(window, &kTypeLabelBounds, CFSTR("Account type"), nullptr, &context.accountTypeLabel);
    CreateStaticTextControl(window, &kAccountLabelBounds, CFSTR("Account ID"), nullptr, &context.accountIDLabel);
    CreateEditTextControl(window, &kAccountFieldBounds, CFSTR(""), false, false, nullptr, &context.accountIDField);
    Rect promptBounds = {130, 20, 148, 200};
    CreateRadioButtonControl(window, &promptBounds, CFSTR("Prompt"), 0, true, &context.promptRadio);
    Rect maskUserBounds = {150, 40, 168, 200};
    CreateCheckBoxControl(window, &maskUserBounds, CFSTR("Mask user ID"), 0, true, &context.maskUserIDCheckbox);
    Rect maskAccountBounds = {170, 40, 188, 200};
    CreateCheckBoxControl(window, &maskAccountBounds, CFSTR("Mask account ID"), 0, true,
                          &context.maskAccountIDCheckbox);
    Rect defaultsBounds = {190, 20, 208, 200};
    CreateRadioButtonControl(window, &defaultsBounds, CFSTR("Defaults"), 0, true, &context.defaultsRadio);
    Rect userLabelBounds = {210, 20, 226, 120};
    CreateStaticTextControl(window, &userLabelBounds, CFSTR("User ID"), nullptr, &context.userIDLabel);
    Rect userFieldBounds = {230, 20, 252, 200};
    CreateEditTextControl(window, &userFieldBounds, CFSTR(""), false, false, nullptr, &context.userIDField);
    Rect noticeBounds = {40, 20, 80, 250};
    CreateStaticTextControl(window, &noticeBounds, CFSTR("Accounting is off"), nullptr, &context.offNotice);

    for (const PanelControl& control : kLaidOutControls) {
      ControlID id = {kAccountingControlSignature, control.id};
      SetControlID(context.*control.field, &id);
    }
  }
  ~TestPanel() { DisposeWindow(window); }
  TestPanel(const TestPanel&) = delete;
  TestPanel& operator=(const TestPanel&) = delete;

  ControlRef control(SInt32 id) const {
    for (const PanelControl& control : kLaidOutControls)
      if (control.id == id) return context.*control.field;
    return nullptr;
  }
  platform::driver::ControlState state(SInt32 id) const { return readControl(control(id)); }
  Rect bounds(ControlRef control) const {
    Rect r = {0, 0, 0, 0};
    GetControlBounds(control, &r);
    return r;
  }
  void setAllVisible(bool visible) {
    for (const PanelControl& control : kLaidOutControls) {
      if (visible)
        ShowControl(context.*control.field);
      else
        HideControl(context.*control.field);
    }
  }
  void layOut(SInt32 mode) {
    context.accountingMode = mode;
    setControls(&context);
  }

  WindowRef window = nullptr;
  AccountingContext context;
};

const std::set<SInt32> kOnControls = {kPromptRadioID,        kDefaultsRadioID,        kUserIDFieldID,
                                      kUserIDLabelID,        kAccountIDFieldID,       kAccountIDLabelID,
                                      kMaskUserIDCheckboxID, kMaskAccountIDCheckboxID};

std::set<SInt32> withTypeControls(std::set<SInt32> ids) {
  ids.insert(kAccountTypePopupID);
  ids.insert(kAccountTypeLabelID);
  return ids;
}

TEST(SetControlsVisibility, FollowsTheModeWhateverStoodBefore) {
  struct Case {
    SInt32 mode;
    bool changesVisibility;
    std::set<SInt32> visible;
  };
  const Case cases[] = {
      {kAccountingOff, true, {kOffNoticeID}},
      {kAccountingTallydex, true, withTypeControls(kOnControls)},
      {kAccountingExtended, true, kOnControls},
      {0, false, {}},
      {4, false, {}},
      {-1, false, {}},
  };
  for (const Case& c : cases) {
    for (bool startVisible : {false, true}) {
      for (SInt32 prompt : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", start visible " + std::to_string(startVisible) +
                     ", prompt " + std::to_string(prompt));
        TestPanel panel;
        panel.setAllVisible(startVisible);
        panel.context.promptAtPrint = prompt;
        panel.layOut(c.mode);
        for (const PanelControl& control : kLaidOutControls) {
          bool expected = c.changesVisibility ? c.visible.count(control.id) > 0 : startVisible;
          EXPECT_EQ(expected, panel.state(control.id).visible) << "control " << control.id;
        }
      }
    }
  }
}

TEST(SetControlsMaxChars, IsSetByTallydexAndExtendedLayoutsOnly) {
  struct Case {
    SInt32 mode;
    SInt32 expected;
  };
  const SInt32 untouched = 99;
  const Case cases[] = {{kAccountingTallydex, 12},
                        {kAccountingExtended, 64},
                        {kAccountingOff, untouched},
                        {0, untouched},
                        {4, untouched}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    for (SInt32 prompt : {0, 1}) {
      TestPanel panel;
      panel.context.promptAtPrint = prompt;
      gMaxChars = untouched;
      panel.layOut(c.mode);
      EXPECT_EQ(c.expected, gMaxChars);
    }
  }
}

TEST(SetControlsExtendedMove, PutsTheAccountIDLevelWithTheTypeLabelAndItsFieldEightBelow) {
  TestPanel panel;
  panel.layOut(kAccountingExtended);

  EXPECT_RECT((Rect{40, 20, 56, 120}), panel.bounds(panel.context.accountIDLabel));
  EXPECT_RECT((Rect{64, 20, 86, 200}), panel.bounds(panel.context.accountIDField));
  EXPECT_RECT(kAccountLabelBounds, panel.context.savedAccountLabelBounds);
  EXPECT_RECT(kAccountFieldBounds, panel.context.savedAccountFieldBounds);
  EXPECT_TRUE(panel.state(kAccountIDLabelID).visible);
  EXPECT_TRUE(panel.state(kAccountIDFieldID).visible);
  // The account-type controls that the label replaces stay where they were.
  EXPECT_RECT(kTypeLabelBounds, panel.bounds(panel.context.accountTypeLabel));
  EXPECT_RECT(kTypePopupBounds, panel.bounds(panel.context.accountTypePopup));
}

// After the first move the account-type label is shifted to top 30: a layout that moved again would
// follow it, one that keeps the moved controls would not.
void shiftTypeLabelToTop30(TestPanel& panel) { MoveControl(panel.context.accountTypeLabel, 20, 30); }

TEST(SetControlsExtendedMove, HappensOnceWhileTheControlsStayMoved) {
  const struct {
    const char* name;
    SInt32 between;  // layout between the two extended ones; 0 for none
  } sequences[] = {{"3,3", 0}, {"3,1,3", kAccountingOff}};
  for (const auto& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    TestPanel panel;
    panel.layOut(kAccountingExtended);
    shiftTypeLabelToTop30(panel);
    if (sequence.between) panel.layOut(sequence.between);
    panel.layOut(kAccountingExtended);

    EXPECT_RECT((Rect{40, 20, 56, 120}), panel.bounds(panel.context.accountIDLabel));
    EXPECT_RECT((Rect{64, 20, 86, 200}), panel.bounds(panel.context.accountIDField));
    EXPECT_RECT(kAccountLabelBounds, panel.context.savedAccountLabelBounds);
    EXPECT_RECT(kAccountFieldBounds, panel.context.savedAccountFieldBounds);
  }
}

TEST(SetControlsExtendedMove, TallydexBetweenPutsBackSoTheNextMoveStartsFromTheUnmovedBounds) {
  TestPanel panel;
  panel.layOut(kAccountingExtended);
  panel.layOut(kAccountingTallydex);

  EXPECT_RECT(kAccountLabelBounds, panel.bounds(panel.context.accountIDLabel));
  EXPECT_RECT(kAccountFieldBounds, panel.bounds(panel.context.accountIDField));
  // Only the tops are cleared.
  EXPECT_RECT((Rect{0, 20, 86, 120}), panel.context.savedAccountLabelBounds);
  EXPECT_RECT((Rect{0, 20, 116, 200}), panel.context.savedAccountFieldBounds);

  shiftTypeLabelToTop30(panel);
  panel.layOut(kAccountingExtended);
  EXPECT_RECT((Rect{30, 20, 46, 120}), panel.bounds(panel.context.accountIDLabel));
  EXPECT_RECT((Rect{54, 20, 76, 200}), panel.bounds(panel.context.accountIDField));
  EXPECT_RECT(kAccountLabelBounds, panel.context.savedAccountLabelBounds);
  EXPECT_RECT(kAccountFieldBounds, panel.context.savedAccountFieldBounds);
}

TEST(SetControlsExtendedMove, OffLeavesTheMovedControlsWhereTheyStandAndTallydexThenPutsThemBack) {
  TestPanel panel;
  panel.layOut(kAccountingExtended);
  panel.layOut(kAccountingOff);

  EXPECT_RECT((Rect{40, 20, 56, 120}), panel.bounds(panel.context.accountIDLabel));
  EXPECT_RECT((Rect{64, 20, 86, 200}), panel.bounds(panel.context.accountIDField));
  EXPECT_RECT(kAccountLabelBounds, panel.context.savedAccountLabelBounds);
  EXPECT_RECT(kAccountFieldBounds, panel.context.savedAccountFieldBounds);

  panel.layOut(kAccountingTallydex);
  EXPECT_RECT(kAccountLabelBounds, panel.bounds(panel.context.accountIDLabel));
  EXPECT_RECT(kAccountFieldBounds, panel.bounds(panel.context.accountIDField));
  EXPECT_EQ(0, panel.context.savedAccountLabelBounds.top);
  EXPECT_EQ(0, panel.context.savedAccountFieldBounds.top);
}

TEST(SetControlsPrompt, ForcesTypeAndMasksOnEveryLayout) {
  for (SInt32 mode : {SInt32(kAccountingTallydex), SInt32(kAccountingExtended), SInt32(4)}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    TestPanel panel;
    panel.context.promptAtPrint = 1;
    panel.context.accountType = 3;
    SetControlValue(panel.context.accountTypePopup, 3);
    panel.layOut(mode);

    for (int layout = 1; layout <= 2; ++layout) {
      SCOPED_TRACE("layout " + std::to_string(layout));
      EXPECT_EQ(1, panel.context.accountType);
      EXPECT_EQ(1, panel.context.maskUserID);
      EXPECT_EQ(1, panel.context.maskAccountID);
      EXPECT_EQ(1, panel.state(kAccountTypePopupID).value);
      EXPECT_EQ(1, panel.state(kPromptRadioID).value);
      EXPECT_EQ(0, panel.state(kDefaultsRadioID).value);
      for (SInt32 id : {kUserIDFieldID, kUserIDLabelID, kAccountIDFieldID, kAccountIDLabelID, kAccountTypePopupID,
                        kAccountTypeLabelID})
        EXPECT_FALSE(panel.state(id).enabled) << "control " << id;
      for (SInt32 id : {kMaskUserIDCheckboxID, kMaskAccountIDCheckboxID}) {
        EXPECT_TRUE(panel.state(id).enabled) << "control " << id;
        EXPECT_EQ(1, panel.state(id).value) << "control " << id;
      }

      // The user clears both masks; they stay cleared only until the next layout.
      panel.context.maskUserID = 0;
      panel.context.maskAccountID = 0;
      SetControlValue(panel.context.maskUserIDCheckbox, 0);
      SetControlValue(panel.context.maskAccountIDCheckbox, 0);
      panel.layOut(mode);
    }
  }
}

// The account ID is enabled where the job needs one: in extended accounting whatever the type, in
// Tallydex accounting for the types 2 and 3. A mode the panel does not know needs none.
TEST(SetControlsDefaults, EnablesTheAccountIDWhereTheJobNeedsOne) {
  struct Case {
    SInt32 mode;
    SInt32 accountType;
    bool accountIDEnabled;
  };
  const Case cases[] = {
      {kAccountingTallydex, 1, false},
      {kAccountingTallydex, 2, true},
      {kAccountingTallydex, 3, true},
      {kAccountingExtended, 1, true},
      {kAccountingExtended, 2, true},
      {kAccountingExtended, 3, true},
      {kAccountingTallydex, 0, true},
      {kAccountingTallydex, 4, true},
      {kAccountingExtended, 4, true},
      {4, 1, true},
      {4, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", type " + std::to_string(c.accountType));
    TestPanel panel;
    panel.context.promptAtPrint = 0;
    panel.context.accountType = c.accountType;
    // Masks as the user left them: the layout disables the boxes but keeps their values.
    panel.context.maskUserID = 0;
    panel.context.maskAccountID = 1;
    SetControlValue(panel.context.maskUserIDCheckbox, 1);
    SetControlValue(panel.context.maskAccountIDCheckbox, 0);
    panel.layOut(c.mode);

    EXPECT_EQ(c.accountIDEnabled, panel.state(kAccountIDFieldID).enabled);
    EXPECT_EQ(c.accountIDEnabled, panel.state(kAccountIDLabelID).enabled);
    for (SInt32 id : {kUserIDFieldID, kUserIDLabelID, kAccountTypePopupID, kAccountTypeLabelID})
      EXPECT_TRUE(panel.state(id).enabled) << "control " << id;
    EXPECT_EQ(0, panel.state(kPromptRadioID).value);
    EXPECT_EQ(1, panel.state(kDefaultsRadioID).value);
    EXPECT_FALSE(panel.state(kMaskUserIDCheckboxID).enabled);
    EXPECT_FALSE(panel.state(kMaskAccountIDCheckboxID).enabled);
    EXPECT_EQ(1, panel.state(kMaskUserIDCheckboxID).value);
    EXPECT_EQ(0, panel.state(kMaskAccountIDCheckboxID).value);
    EXPECT_EQ(c.accountType, panel.context.accountType);
    EXPECT_EQ(0, panel.context.maskUserID);
    EXPECT_EQ(1, panel.context.maskAccountID);
  }
}

TEST(SetControlsEnabling, ModesBelowTallydexChangeNoEnablingNorValues) {
  for (SInt32 mode : {SInt32(kAccountingOff), SInt32(0), SInt32(-5)}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    TestPanel panel;
    panel.context.promptAtPrint = 1;
    panel.context.accountType = 3;
    DisableControl(panel.context.maskUserIDCheckbox);
    SetControlValue(panel.context.accountTypePopup, 3);
    panel.layOut(mode);

    EXPECT_EQ(3, panel.context.accountType);
    EXPECT_EQ(0, panel.context.maskUserID);
    EXPECT_EQ(0, panel.context.maskAccountID);
    EXPECT_EQ(3, panel.state(kAccountTypePopupID).value);
    EXPECT_EQ(0, panel.state(kPromptRadioID).value);
    EXPECT_FALSE(panel.state(kMaskUserIDCheckboxID).enabled);
    for (SInt32 id : {kUserIDFieldID, kAccountIDFieldID, kAccountTypePopupID})
      EXPECT_TRUE(panel.state(id).enabled) << "control " << id;
  }
}

// The port's pixels: the off layout erases in the current port, which the host keeps on the dialog
// while it dispatches events.
class PortPixels {
 public:
  explicit PortPixels(WindowRef window) : surface_(platform::drawing::portSurface(GetWindowPort(window))) {}
  bool valid() const { return surface_ != nullptr; }
  void paintBlack() {
    cairo_t* cr = cairo_create(surface_);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  // How many pixels of r are not black.
  int lightPixels(const Rect& r) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        count += (*reinterpret_cast<const UInt32*>(data + y * stride + x * 4) & 0xFFFFFF) != 0;
    return count;
  }
  static int area(const Rect& r) { return (r.bottom - r.top) * (r.right - r.left); }

 private:
  cairo_surface_t* surface_;
};

TEST(SetControlsOff, ErasesWhereTheMovedAccountIDControlsStandAndNothingElse) {
  struct Case {
    const char* name;
    SInt32 before;  // the layout before the off one; 0 for none
    bool erased;
  };
  const Case cases[] = {{"after extended", kAccountingExtended, true},
                        {"after extended, then off", -kAccountingExtended, true},
                        {"after Tallydex", kAccountingTallydex, false},
                        {"as the panel starts", 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPanel panel;
    PortPixels pixels(panel.window);
    ASSERT_TRUE(pixels.valid());
    if (c.before > 0) panel.layOut(c.before);
    if (c.before < 0) {
      panel.layOut(-c.before);
      panel.layOut(kAccountingOff);
    }
    Rect label = panel.bounds(panel.context.accountIDLabel);
    Rect field = panel.bounds(panel.context.accountIDField);
    pixels.paintBlack();

    SetPort(GetWindowPort(panel.window));
    panel.layOut(kAccountingOff);
    SetPort(nullptr);

    EXPECT_EQ(c.erased ? PortPixels::area(label) : 0, pixels.lightPixels(label));
    EXPECT_EQ(c.erased ? PortPixels::area(field) : 0, pixels.lightPixels(field));
    EXPECT_EQ(0, pixels.lightPixels(panel.bounds(panel.context.userIDField)));
  }
}

OSStatus countDraw(EventHandlerCallRef, EventRef, void* userData) {
  ++*static_cast<int*>(userData);
  return noErr;
}

TEST(SetControlsStatusImage, IsRedrawnByEveryLayout) {
  for (SInt32 mode : {SInt32(kAccountingOff), SInt32(kAccountingTallydex), SInt32(kAccountingExtended), SInt32(0)}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    TestPanel panel;
    int draws = 0;
    const EventTypeSpec drawEvent = {kEventClassControl, kEventControlDraw};
    EventHandlerRef handler = nullptr;
    ASSERT_EQ(noErr, InstallEventHandler(GetControlEventTarget(panel.context.statusImage), countDraw, 1, &drawEvent,
                                         &draws, &handler));
    panel.layOut(mode);
    EXPECT_EQ(1, draws);
    RemoveEventHandler(handler);
  }
}

TEST(SetControlsBeforeThePanel, ChangesOnlyTheForcedSettingsAndMaxChars) {
  struct Case {
    SInt32 mode;
    SInt32 maxChars;
  };
  for (const Case& c : {Case{kAccountingTallydex, 12}, Case{kAccountingExtended, 64}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    AccountingContext context;
    memset(&context, 0, sizeof(context));
    context.accountingMode = c.mode;
    context.accountType = 2;
    context.promptAtPrint = 1;
    gMaxChars = 0;
    setControls(&context);

    AccountingContext expected;
    memset(&expected, 0, sizeof(expected));
    expected.accountingMode = c.mode;
    expected.promptAtPrint = 1;
    expected.accountType = 1;
    expected.maskUserID = 1;
    expected.maskAccountID = 1;
    EXPECT_EQ(0, memcmp(&expected, &context, sizeof(context)));
    EXPECT_EQ(c.maxChars, gMaxChars);
  }
}

TEST(SetControlsBeforeThePanel, NoContextDoesNothing) { setControls(nullptr); }

}  // namespace
