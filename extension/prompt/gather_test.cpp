// The print-time check: the prompt window from opening to OK or Cancel, and the check of the default
// identifiers. Every path must give back everything it made.
#include "prompt/gather.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/feedback.h"
#include "driver/ledger.h"
#include "driver/toolkit.h"
#include "prompt/key_filter.h"
#include "testing/dialog_fixture.h"

namespace {

using platform::driver::UserFeedback;
using ::testing::IsEmpty;

const char* const kCancelAlertText = "The job was not printed, because no accounting identifiers were entered.";
const char* const kBadDefaultsText =
    "Enter a default user ID and, for accounts of this type, a default account ID in the Accounting panel, or "
    "choose to be asked for them each time you print.";
const char* const kBadCharactersNotice =
    "The default user ID or account ID in the Accounting panel holds a line break, a tab or another character that "
    "cannot be sent with the job. Enter it again without such characters.";
const char* const kTooLongNotice =
    "The default user ID or account ID in the Accounting panel is too long: an ID holds at most 79 characters. "
    "Shorten it and print again.";

// One user action in the prompt window.
using Action = std::function<void(WindowRef)>;

Action typeInto(SInt32 number, const std::string& text) {
  return [=](WindowRef window) {
    platform::driver::typeText(accounting_testing::accountingControl(window, number), text);
  };
}
Action click(SInt32 number) {
  return [=](WindowRef window) { platform::driver::click(accounting_testing::accountingControl(window, number)); };
}
Action choose(SInt32 number, SInt32 item) {
  return [=](WindowRef window) {
    platform::driver::chooseItem(accounting_testing::accountingControl(window, number), item);
  };
}

platform::driver::ControlState stateOf(WindowRef window, SInt32 number) {
  ControlRef control = accounting_testing::accountingControl(window, number);
  EXPECT_NE(control, nullptr) << "control " << number;
  return control ? platform::driver::readControl(control) : platform::driver::ControlState{};
}

// A context as Prologue leaves it with the built bundle, designated by gContext, and the modal loop's
// input taken from a list of actions.
class GatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_ = accounting_testing::accountingBundle();
    savedContext_ = gContext;
    savedMaxChars_ = gMaxChars;
    context = AccountingContext{};
    context.bundle = bundle_;
    context.accountingMode = kAccountingTallydex;
    context.accountType = 1;
    gContext = &context;
    gMaxChars = 12;
    platform::driver::setModalInputProvider([this](WindowRef window) {
      modalWindows.push_back(window);
      if (actions_.empty()) return false;
      Action next = actions_.front();
      actions_.pop_front();
      next(window);
      return true;
    });
    // The bundle keeps its strings table once read; that is the bundle's, not the check's.
    CFStringRef warm = CFBundleCopyLocalizedString(bundle_, kCancelAlertKey, kCancelAlertKey, NULL);
    if (warm) CFRelease(warm);
    platform::driver::takeFeedback();
    markLedger();
  }
  void TearDown() override {
    platform::driver::setModalInputProvider(nullptr);
    gContext = savedContext_;
    gMaxChars = savedMaxChars_;
    platform::driver::takeFeedback();
  }

  // Runs the check with the user's actions, then the loop's own Cancel once they run out.
  OSStatus gather(std::vector<Action> actions) {
    actions_.assign(actions.begin(), actions.end());
    return gatherAccountingInformation(&context);
  }

  void markLedger() { before_ = platform::driver::readLedger(); }
  void expectBalancedLedger() {
    EXPECT_THAT(platform::driver::ledgerDifference(before_, platform::driver::readLedger()), IsEmpty());
  }
  // The prompt ended as a cancelled one does: the window gone, the earlier identifiers kept, and the
  // user told by the cancel alert alone.
  void expectTheCancelAlertAndTheEarlierIdentifiers() {
    EXPECT_STREQ(context.userID, "earlier user");
    EXPECT_STREQ(context.accountID, "earlier account");
    EXPECT_EQ(context.promptWindow, nullptr);
    std::vector<UserFeedback> shown = platform::driver::takeFeedback();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Alert);
    EXPECT_EQ(shown[0].message, kCancelAlertText);
  }

  AccountingContext context;
  std::vector<WindowRef> modalWindows;

 private:
  CFBundleRef bundle_ = nullptr;
  AccountingContext* savedContext_ = nullptr;
  SInt32 savedMaxChars_ = 0;
  std::deque<Action> actions_;
  platform::driver::LedgerSnapshot before_;
};

class PromptTest : public GatherTest {
 protected:
  void SetUp() override {
    GatherTest::SetUp();
    context.promptAtPrint = 1;
    strcpy(context.userID, "earlier user");
    strcpy(context.accountID, "earlier account");
  }
};

TEST_F(PromptTest, TallydexOpensTallydexWindowWithAccountIDAndOKDisabled) {
  std::vector<platform::driver::ControlState> seen;
  std::string name;
  Action look = [&](WindowRef window) {
    name = platform::driver::windowName(window);
    EXPECT_EQ(context.promptWindow, window);
    for (SInt32 number : {501, 502, 503, 505, 1000, 1001}) seen.push_back(stateOf(window, number));
  };
  EXPECT_EQ(gather({look}), noErr);

  EXPECT_EQ(name, "Tallydex");
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_TRUE(seen[0].enabled);
  EXPECT_TRUE(seen[0].focused);
  EXPECT_FALSE(seen[1].enabled);
  EXPECT_FALSE(seen[2].enabled);
  EXPECT_EQ(seen[3].value, 1);
  EXPECT_FALSE(seen[4].enabled);
  EXPECT_TRUE(seen[5].enabled);
  EXPECT_EQ(context.promptWindow, nullptr);
  expectBalancedLedger();
}

TEST_F(PromptTest, ExtendedOpensAccountingWindowWithBothFieldsEnabled) {
  context.accountingMode = kAccountingExtended;
  gMaxChars = 64;
  std::string name;
  bool userEnabled = false, accountEnabled = false, labelEnabled = false, okEnabled = true;
  Action look = [&](WindowRef window) {
    name = platform::driver::windowName(window);
    userEnabled = stateOf(window, 501).enabled;
    accountEnabled = stateOf(window, 503).enabled;
    labelEnabled = stateOf(window, 502).enabled;
    okEnabled = stateOf(window, 1000).enabled;
  };
  gather({look});
  EXPECT_EQ(name, "Accounting");
  EXPECT_TRUE(userEnabled);
  EXPECT_TRUE(accountEnabled);
  EXPECT_TRUE(labelEnabled);
  EXPECT_FALSE(okEnabled);
  expectBalancedLedger();
}

// Both prompt fields carry the identifier key filter, also the masked fields that replace the nib's.
TEST_F(PromptTest, KeyFilterIsOnBothFields) {
  for (SInt32 masks : {0, 1}) {
    context.maskUserID = masks;
    context.maskAccountID = masks;
    std::vector<ControlKeyFilterUPP> filters;
    Action look = [&](WindowRef window) {
      for (SInt32 number : {501, 503}) {
        ControlKeyFilterUPP filter = NULL;
        GetControlData(accounting_testing::accountingControl(window, number), kControlEntireControl,
                       kControlEditTextKeyFilterTag, sizeof(filter), &filter, NULL);
        filters.push_back(filter);
      }
    };
    gather({look});
    EXPECT_THAT(filters, ::testing::ElementsAre(accountKeyFilter, accountKeyFilter)) << "masks " << masks;
  }
  expectBalancedLedger();
}

struct CaptureCase {
  const char* name;
  SInt32 mode;
  SInt32 maxChars;
  SInt32 accountType;
  SInt32 maskUserID;
  SInt32 maskAccountID;
  std::string typedUserID;
  std::string typedAccountID;  // not typed when empty
  std::string userID;
  std::string accountID;
};
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class PromptCaptureTest : public PromptTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(PromptCaptureTest, OKKeepsWhatWasTypedUpToGMaxChars) {
  const CaptureCase& c = GetParam();
  context.accountingMode = c.mode;
  context.accountType = c.accountType;
  context.maskUserID = c.maskUserID;
  context.maskAccountID = c.maskAccountID;
  gMaxChars = c.maxChars;
  std::vector<Action> actions = {typeInto(501, c.typedUserID)};
  if (!c.typedAccountID.empty()) actions.push_back(typeInto(503, c.typedAccountID));
  bool okEnabled = false;
  actions.push_back([&](WindowRef window) { okEnabled = stateOf(window, 1000).enabled; });
  actions.push_back(click(1000));

  EXPECT_EQ(gather(actions), eventNotHandledErr);
  EXPECT_TRUE(okEnabled);
  EXPECT_FALSE(context.cancelled);
  EXPECT_EQ(std::string(context.userID), c.userID);
  EXPECT_EQ(std::string(context.accountID), c.accountID);
  EXPECT_EQ(context.promptWindow, nullptr);
  for (const UserFeedback& shown : platform::driver::takeFeedback())
    EXPECT_EQ(shown.kind, UserFeedback::Kind::Beep) << shown.message;
  expectBalancedLedger();
}

const std::string k20 = "ABCDEFGHIJKLMNOPQRST";
const std::string k64 = std::string(40, 'u') + std::string(24, 'v');
INSTANTIATE_TEST_SUITE_P(
    Cases, PromptCaptureTest,
    ::testing::Values(
        // The disabled account ID field is read too: it holds nothing.
        CaptureCase{"TallydexKeepsFirst12", kAccountingTallydex, 12, 1, 0, 0, k20, "", "ABCDEFGHIJKL", ""},
        CaptureCase{"TallydexType2BothFields", kAccountingTallydex, 12, 2, 0, 0, "user", k20, "user", "ABCDEFGHIJKL"},
        CaptureCase{"ExtendedKeeps64", kAccountingExtended, 64, 1, 0, 0, k64, k64, k64, k64},
        CaptureCase{"ExtendedTypingStopsAt64", kAccountingExtended, 64, 1, 0, 0, k64 + "wxyz", "a", k64, "a"},
        CaptureCase{"BothMasked", kAccountingExtended, 64, 1, 1, 1, "secret-user", "secret-acct", "secret-user",
                    "secret-acct"},
        CaptureCase{"UserMasked", kAccountingExtended, 64, 1, 1, 0, "secret-user", "plain", "secret-user", "plain"},
        CaptureCase{"AccountMasked", kAccountingExtended, 64, 1, 0, 1, "plain", "secret-acct", "plain", "secret-acct"},
        CaptureCase{"MaskedCutTo12", kAccountingTallydex, 12, 1, 1, 0, k20, "", "ABCDEFGHIJKL", ""},
        // Before any panel was laid out, the mode's own number of bytes is kept.
        CaptureCase{"TallydexBeforeAnyLayout", kAccountingTallydex, 0, 1, 0, 0, k20, "", "ABCDEFGHIJKL", ""},
        CaptureCase{"ExtendedBeforeAnyLayout", kAccountingExtended, 0, 1, 0, 0, k64, "b", k64, "b"}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return std::string(info.param.name); });

// Text can reach the fields without keystrokes; whatever gMaxChars says, an identifier field gets at most
// 79 bytes and its zero.
TEST_F(PromptTest, ReadsNeverOverrunTheIdentifierFields) {
  context.accountingMode = kAccountingExtended;
  context.maskAccountID = 1;
  gMaxChars = 500;
  Action pasteBoth = [](WindowRef window) {
    platform::driver::paste(accounting_testing::accountingControl(window, 501), std::string(100, 'c'));
    platform::driver::paste(accounting_testing::accountingControl(window, 503), std::string(100, 'd'));
    platform::driver::pressKey(accounting_testing::accountingControl(window, 501), 0x1D);  // key up: OK enables
  };
  EXPECT_EQ(gather({pasteBoth, click(1000)}), eventNotHandledErr);
  EXPECT_EQ(std::string(context.userID), std::string(79, 'c'));
  EXPECT_EQ(std::string(context.accountID), std::string(79, 'd'));
  expectBalancedLedger();
}

TEST_F(PromptTest, BothMasksPutPasswordFieldsInPlaceOfTheNibFields) {
  context.maskUserID = 1;
  context.maskAccountID = 1;
  context.accountingMode = kAccountingExtended;
  std::vector<platform::driver::ControlState> seen;
  ControlFontStyleRec nibStyle[2], newStyle[2];
  Action look = [&](WindowRef window) {
    for (SInt32 number : {501, 503, 9998, 9999}) seen.push_back(stateOf(window, number));
    for (int i = 0; i < 2; i++) {
      GetControlData(accounting_testing::accountingControl(window, i == 0 ? 9998 : 9999), 0, kControlFontStyleTag,
                     sizeof(ControlFontStyleRec), &nibStyle[i], NULL);
      GetControlData(accounting_testing::accountingControl(window, i == 0 ? 501 : 503), 0, kControlFontStyleTag,
                     sizeof(ControlFontStyleRec), &newStyle[i], NULL);
    }
  };
  gather({typeInto(501, "abc"), look});
  ASSERT_EQ(seen.size(), 4u);
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    const platform::driver::ControlState& field = seen[i];
    const platform::driver::ControlState& replaced = seen[i + 2];
    EXPECT_TRUE(field.password);
    EXPECT_TRUE(field.visible);
    EXPECT_FALSE(replaced.password);
    EXPECT_FALSE(replaced.visible);
    EXPECT_EQ(field.bounds.top, replaced.bounds.top);
    EXPECT_EQ(field.bounds.left, replaced.bounds.left);
    EXPECT_EQ(field.bounds.bottom, replaced.bounds.bottom);
    EXPECT_EQ(field.bounds.right, replaced.bounds.right);
    EXPECT_EQ(memcmp(&nibStyle[i], &newStyle[i], sizeof(ControlFontStyleRec)), 0);
  }
  // The typed user ID went into the password field, which never shows it.
  EXPECT_EQ(seen[0].text, "***");
  EXPECT_TRUE(seen[0].focused);
  expectBalancedLedger();
}

TEST_F(PromptTest, TallydexMaskedAccountFieldStartsDisabled) {
  context.maskAccountID = 1;
  bool accountEnabled = true, replacedVisible = true;
  Action look = [&](WindowRef window) {
    accountEnabled = stateOf(window, 503).enabled;
    replacedVisible = stateOf(window, 9999).visible;
    EXPECT_TRUE(stateOf(window, 503).password);
  };
  gather({look});
  EXPECT_FALSE(accountEnabled);
  EXPECT_FALSE(replacedVisible);
  expectBalancedLedger();
}

// The popup starts at the context's account type, so a type that carries an account ID asks for it.
TEST_F(PromptTest, PopupStartsFromAccountType) {
  context.accountType = 2;
  SInt32 popupValue = 0;
  bool accountEnabled = false, labelEnabled = false, okEnabled = true;
  Action look = [&](WindowRef window) {
    popupValue = stateOf(window, 505).value;
    accountEnabled = stateOf(window, 503).enabled;
    labelEnabled = stateOf(window, 502).enabled;
    okEnabled = stateOf(window, 1000).enabled;
  };
  gather({look});
  EXPECT_EQ(popupValue, 2);
  EXPECT_TRUE(accountEnabled);
  EXPECT_TRUE(labelEnabled);
  EXPECT_FALSE(okEnabled);
  expectBalancedLedger();
}

// The account ID field starts enabled exactly where OK will ask for it, also for a type the popup
// cannot show (it shows the nearest one).
TEST_F(PromptTest, AccountFieldStartsEnabledWhereOKNeedsIt) {
  struct Case {
    SInt32 mode;
    SInt32 accountType;
    bool accountEnabled;
  };
  const Case cases[] = {
      {kAccountingTallydex, 1, false},
      {kAccountingTallydex, 3, true},
      {kAccountingTallydex, 4, true},
      {kAccountingExtended, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", type " + std::to_string(c.accountType));
    context.accountingMode = c.mode;
    context.accountType = c.accountType;
    bool accountEnabled = !c.accountEnabled, labelEnabled = !c.accountEnabled;
    Action look = [&](WindowRef window) {
      accountEnabled = stateOf(window, 503).enabled;
      labelEnabled = stateOf(window, 502).enabled;
    };
    // Typing the user ID alone enables OK only where no account ID is needed.
    EXPECT_EQ(gather({look, typeInto(501, "user"), click(1000)}), c.accountEnabled ? noErr : eventNotHandledErr);
    EXPECT_EQ(accountEnabled, c.accountEnabled);
    EXPECT_EQ(labelEnabled, c.accountEnabled);
    platform::driver::takeFeedback();
  }
  expectBalancedLedger();
}

// A prompt cancelled after type 2 was chosen leaves type 2 in the context. The next prompt starts from
// it and asks for the account ID, so it can be answered without touching the popup again.
TEST_F(PromptTest, NextPromptStartsFromTheTypeChosenInACancelledOne) {
  EXPECT_EQ(gather({choose(505, 2), click(1001)}), noErr);
  EXPECT_EQ(context.accountType, 2);
  platform::driver::takeFeedback();

  SInt32 popupValue = 0;
  bool accountEnabled = false;
  Action look = [&](WindowRef window) {
    popupValue = stateOf(window, 505).value;
    accountEnabled = stateOf(window, 503).enabled;
  };
  EXPECT_EQ(gather({look, typeInto(501, "user"), typeInto(503, "acct"), click(1000)}), eventNotHandledErr);
  EXPECT_EQ(popupValue, 2);
  EXPECT_TRUE(accountEnabled);
  EXPECT_STREQ(context.userID, "user");
  EXPECT_STREQ(context.accountID, "acct");
  expectBalancedLedger();
}

// In extended mode OK cannot be pressed with the user ID alone: the click is lost and only Cancel ends
// the prompt. With both identifiers typed, the dialog prints.
TEST_F(PromptTest, ExtendedModeNeedsBothIdentifiersBeforeOK) {
  context.accountingMode = kAccountingExtended;
  gMaxChars = 64;
  EXPECT_EQ(gather({typeInto(501, "user"), click(1000)}), noErr);
  EXPECT_TRUE(context.cancelled);
  EXPECT_STREQ(context.userID, "earlier user");
  EXPECT_STREQ(context.accountID, "earlier account");
  platform::driver::takeFeedback();

  EXPECT_EQ(gather({typeInto(501, "user"), typeInto(503, "acct"), click(1000)}), eventNotHandledErr);
  EXPECT_FALSE(context.cancelled);
  EXPECT_STREQ(context.userID, "user");
  EXPECT_STREQ(context.accountID, "acct");
  expectBalancedLedger();
}

TEST_F(PromptTest, CancelShowsTheAlertStopsPrintingAndKeepsTheIdentifiers) {
  EXPECT_EQ(gather({typeInto(501, "someone"), click(1001)}), noErr);
  EXPECT_TRUE(context.cancelled);
  expectTheCancelAlertAndTheEarlierIdentifiers();
  expectBalancedLedger();
}

// With no input left the loop presses Cancel itself, as Escape does; a stale OK from an earlier prompt
// must not count.
TEST_F(PromptTest, LoopThatRunsOutOfInputCancels) {
  context.cancelled = false;
  EXPECT_EQ(gather({typeInto(501, "someone")}), noErr);
  EXPECT_TRUE(context.cancelled);
  EXPECT_STREQ(context.userID, "earlier user");
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Alert);
  expectBalancedLedger();
}

// A loop that ends without OK or Cancel (here: Cancel is out of reach, so the loop gives up) is no
// confirmation of the fields, whatever an earlier prompt left in cancelled.
TEST_F(PromptTest, LoopThatFailsCountsAsCancel) {
  context.cancelled = false;
  Action disableCancel = [](WindowRef window) { DisableControl(accounting_testing::accountingControl(window, 1001)); };
  OSStatus status = gather({typeInto(501, "someone"), disableCancel});
  EXPECT_NE(status, noErr);
  EXPECT_NE(status, eventNotHandledErr);
  EXPECT_STREQ(context.userID, "earlier user");
  EXPECT_EQ(context.promptWindow, nullptr);
  expectBalancedLedger();
}

// Text pasted past the key filter, blanks alone, or an empty user ID that account type 1 let OK take,
// give no identifier a job can carry: OK ends the prompt as Cancel does, with the alert, and printing
// stops with the earlier identifiers kept.
TEST_F(PromptTest, OKWithAnIdentifierNoJobCanCarryStopsPrinting) {
  Action pasteUser = [](WindowRef window) {
    ControlRef field = accounting_testing::accountingControl(window, 501);
    platform::driver::paste(field, "jsmith\"\nprint: sent");
    platform::driver::pressKey(field, 0x1D);  // key up: OK enables
  };
  Action pasteNul = [](WindowRef window) {
    ControlRef field = accounting_testing::accountingControl(window, 501);
    platform::driver::paste(field, std::string("a\0b", 3));
    platform::driver::pressKey(field, 0x1D);
  };
  Action pasteAccount = [](WindowRef window) {
    ControlRef field = accounting_testing::accountingControl(window, 503);
    platform::driver::paste(field, "\x1B[2J");
    platform::driver::pressKey(field, 0x1D);
  };
  struct Case {
    const char* name;
    SInt32 mode;
    SInt32 maskUserID;
    std::vector<Action> actions;
  };
  const Case cases[] = {
      {"line feed in the user ID", kAccountingTallydex, 0, {pasteUser, click(1000)}},
      {"line feed in a masked user ID", kAccountingTallydex, 1, {pasteUser, click(1000)}},
      {"zero byte in the user ID", kAccountingTallydex, 0, {pasteNul, click(1000)}},
      {"escape in the account ID", kAccountingExtended, 0, {typeInto(501, "alice"), pasteAccount, click(1000)}},
      {"blanks alone", kAccountingTallydex, 0, {typeInto(501, "   "), click(1000)}},
      {"type 1 with no user ID", kAccountingTallydex, 0, {choose(505, 1), click(1000)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.accountingMode = c.mode;
    context.maskUserID = c.maskUserID;
    gMaxChars = c.mode == kAccountingExtended ? 64 : 32;
    EXPECT_EQ(gather(c.actions), noErr);
    EXPECT_FALSE(context.cancelled);
    expectTheCancelAlertAndTheEarlierIdentifiers();
  }
  expectBalancedLedger();

  // Blanks among other characters are part of an identifier.
  EXPECT_EQ(gather({typeInto(501, " J Smith "), click(1000)}), eventNotHandledErr);
  EXPECT_STREQ(context.userID, " J Smith ");
}

TEST_F(PromptTest, OKDoesNotShowAnything) {
  EXPECT_EQ(gather({typeInto(501, "u"), click(1000)}), eventNotHandledErr);
  EXPECT_THAT(platform::driver::takeFeedback(), IsEmpty());
  expectBalancedLedger();
}

TEST_F(PromptTest, NoNibStopsPrintingWithNothingShown) {
  context.bundle = NULL;
  EXPECT_EQ(gather({}), noErr);
  EXPECT_THAT(modalWindows, IsEmpty());
  EXPECT_EQ(context.promptWindow, nullptr);
  EXPECT_STREQ(context.userID, "earlier user");
  EXPECT_THAT(platform::driver::takeFeedback(), IsEmpty());
  expectBalancedLedger();
}

TEST_F(PromptTest, NibWithoutThePromptWindowStopsPrintingWithNothingShown) {
  accounting_testing::TempDir dir;
  dir.write("Other.plugin/Contents/Info.plist",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>com.platform.test.NoPrompt</string></dict></plist>\n");
  dir.write("Other.plugin/Contents/Resources/Accounting.nib",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>windows</key><dict>"
            "<key>Window</key><dict><key>title</key><string>Accounting</string>"
            "<key>bounds</key><array><integer>0</integer><integer>0</integer><integer>10</integer>"
            "<integer>10</integer></array><key>controls</key><array/></dict></dict></dict></plist>\n");
  CFStringRef path = CFStringCreateWithCString(NULL, (dir.path() + "/Other.plugin").c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(NULL, path, kCFURLPOSIXPathStyle, true);
  CFBundleRef other = CFBundleCreate(NULL, url);
  CFRelease(url);
  CFRelease(path);
  ASSERT_NE(other, nullptr);

  context.bundle = other;
  EXPECT_EQ(gather({}), noErr);
  EXPECT_THAT(modalWindows, IsEmpty());
  EXPECT_EQ(context.promptWindow, nullptr);
  EXPECT_THAT(platform::driver::takeFeedback(), IsEmpty());
  CFRelease(other);
  expectBalancedLedger();
}

TEST_F(GatherTest, NoContextIsAnErrorThatStopsPrinting) {
  EXPECT_EQ(gatherAccountingInformation(NULL), kAccountingNoContextErr);
}

// The default identifiers: the panel's fields 302 and 304 in a window of their own, or none at all when
// the panel was never built.
class DefaultCheckTest : public GatherTest {
 protected:
  void SetUp() override {
    GatherTest::SetUp();
    panel_ = platform::driver::makeWindow("Panel", Rect{0, 0, 300, 400});
    strcpy(context.userID, "earlier user");
    strcpy(context.accountID, "earlier account");
  }
  void TearDown() override {
    DisposeWindow(panel_);
    GatherTest::TearDown();
  }
  // The check, with the ledger compared around it alone.
  OSStatus checkDefaults() {
    markLedger();
    OSStatus result = gatherAccountingInformation(&context);
    expectBalancedLedger();
    return result;
  }
  ControlRef panelField(const std::string& text) {
    Rect bounds = {10, 10, 32, 300};
    ControlRef field = NULL;
    CreateEditTextControl(panel_, &bounds, CFSTR(""), false, false, NULL, &field);
    platform::driver::paste(field, text);
    return field;
  }

 private:
  WindowRef panel_ = nullptr;
};

struct DefaultCase {
  const char* name;
  SInt32 accountType;
  const char* userField;     // nullptr: no panel field
  const char* accountField;  // nullptr: no panel field
  const char* storedUserID;
  const char* storedAccountID;
  bool passes;
  const char* userID;  // after a pass
  const char* accountID;
  const char* notice = kBadDefaultsText;  // after a failure
};
void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }

class DefaultCheckCaseTest : public DefaultCheckTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultCheckCaseTest, PresentDefaultsAreCopiedMissingOnesGiveTheNotice) {
  const DefaultCase& c = GetParam();
  context.accountType = c.accountType;
  strcpy(context.defaultUserID, c.storedUserID);
  strcpy(context.defaultAccountID, c.storedAccountID);
  if (c.userField) context.userIDField = panelField(c.userField);
  if (c.accountField) context.accountIDField = panelField(c.accountField);

  OSStatus result = checkDefaults();
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  if (c.passes) {
    EXPECT_EQ(result, eventNotHandledErr);
    EXPECT_THAT(shown, IsEmpty());
    EXPECT_STREQ(context.userID, c.userID);
    EXPECT_STREQ(context.accountID, c.accountID);
  } else {
    EXPECT_EQ(result, noErr);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Notice);
    EXPECT_EQ(shown[0].header, "Accounting");
    EXPECT_EQ(shown[0].message, c.notice);
    EXPECT_STREQ(context.userID, "earlier user");
    EXPECT_STREQ(context.accountID, "earlier account");
  }
  EXPECT_THAT(modalWindows, IsEmpty());
}

const std::string kLongestText(kIdentifierFieldSize - 1, 'a');
const std::string kTooLongText(kIdentifierFieldSize, 'a');
const std::string kPastedPageText(4000, 'x');
const char* const kLongest = kLongestText.c_str();
const char* const kTooLong = kTooLongText.c_str();
const char* const kPastedPage = kPastedPageText.c_str();

INSTANTIATE_TEST_SUITE_P(
    Cases, DefaultCheckCaseTest,
    ::testing::Values(
        DefaultCase{"Type1UserOnly", 1, "alice", "", "", "", true, "alice", "earlier account"},
        DefaultCase{"Type1EmptyAccountFieldIsNotLookedAt", 1, "alice", "", "", "stored", true, "alice",
                    "earlier account"},
        DefaultCase{"Type2Both", 2, "alice", "dept-7", "", "", true, "alice", "dept-7"},
        DefaultCase{"Type3Both", 3, "bob", "proj-1", "", "", true, "bob", "proj-1"},
        DefaultCase{"FieldWinsOverTicket", 2, "alice", "dept-7", "ticket-user", "ticket-acct", true, "alice", "dept-7"},
        DefaultCase{"EmptiedUserFieldDespiteTicket", 1, "", "", "ticket-user", "", false, "", ""},
        DefaultCase{"Type2EmptyAccountField", 2, "alice", "", "", "ticket-acct", false, "", ""},
        DefaultCase{"Type3EmptyAccountField", 3, "alice", "", "", "", false, "", ""},
        DefaultCase{"BothEmpty", 2, "", "", "", "", false, "", ""},
        DefaultCase{"BeforePanelUsesStoredType2", 2, nullptr, nullptr, "stored-user", "stored-acct", true,
                    "stored-user", "stored-acct"},
        DefaultCase{"BeforePanelUsesStoredType1", 1, nullptr, nullptr, "stored-user", "", true, "stored-user",
                    "earlier account"},
        DefaultCase{"BeforePanelNoStoredUser", 1, nullptr, nullptr, "", "", false, "", ""},
        DefaultCase{"BeforePanelNoStoredAccountType3", 3, nullptr, nullptr, "stored-user", "", false, "", ""},
        // An identifier that would break the line of a record, or reach a terminal as a command, is no
        // identifier; neither are blanks alone. Blanks among other characters are.
        // An identifier that would break the line of a record, or reach a terminal as a command, is no
        // identifier, and the notice says so; blanks alone are none either. Blanks among other characters
        // are kept.
        DefaultCase{"LineFeedInUserField", 1, "jsmith\"\nprint: sent", "", "", "", false, "", "", kBadCharactersNotice},
        DefaultCase{"EscapeInAccountField", 2, "alice", "\x1B[2J", "", "", false, "", "", kBadCharactersNotice},
        DefaultCase{"DeleteInUserField", 1, "al\x7Fice", "", "", "", false, "", "", kBadCharactersNotice},
        DefaultCase{"TabInUserField", 1, "al\tice", "", "", "", false, "", "", kBadCharactersNotice},
        DefaultCase{"BlanksOnlyUserField", 1, "   ", "", "", "", false, "", ""},
        DefaultCase{"BlanksOnlyAccountField", 3, "alice", " ", "", "", false, "", ""},
        DefaultCase{"InnerBlanksAreKept", 2, " J Smith ", "R&D 7", "", "", true, " J Smith ", "R&D 7"},
        DefaultCase{"Type1ControlInAccountFieldIsNotLookedAt", 1, "alice", "a\rb", "", "", true, "alice",
                    "earlier account"},
        DefaultCase{"BeforePanelStoredUserWithCarriageReturn", 1, nullptr, nullptr, "js\r\nx", "", false, "", "",
                    kBadCharactersNotice},
        DefaultCase{"BeforePanelStoredAccountWithEscape", 2, nullptr, nullptr, "alice", "\x1B]0;x\x07", false, "", "",
                    kBadCharactersNotice},
        DefaultCase{"BeforePanelStoredBlanks", 1, nullptr, nullptr, "  ", "", false, "", ""},
        // The field takes a pasted text far longer than an identifier holds: 79 bytes fit, 80 do not.
        DefaultCase{"LongestUserField", 1, kLongest, "", "", "", true, kLongest, "earlier account"},
        DefaultCase{"TooLongUserField", 1, kTooLong, "", "", "", false, "", "", kTooLongNotice},
        DefaultCase{"TooLongAccountField", 2, "alice", kTooLong, "", "", false, "", "", kTooLongNotice},
        DefaultCase{"PastedPageUserField", 1, kPastedPage, "", "", "", false, "", "", kTooLongNotice},
        // One notice, for the user ID's fault first, then the account ID's.
        DefaultCase{"MissingUserBadAccount", 2, "", "a\nb", "", "", false, "", ""},
        DefaultCase{"BadUserTooLongAccount", 2, "a\tb", kTooLong, "", "", false, "", "", kBadCharactersNotice},
        DefaultCase{"GoodUserBadAccount", 3, "alice", "a\nb", "", "", false, "", "", kBadCharactersNotice}),
    [](const ::testing::TestParamInfo<DefaultCase>& info) { return std::string(info.param.name); });

// The panel's text refreshes the stored defaults, which the ticket then gets.
TEST_F(DefaultCheckTest, FieldsRefreshTheStoredDefaults) {
  context.accountType = 2;
  strcpy(context.defaultUserID, "old-user");
  strcpy(context.defaultAccountID, "old-acct");
  context.userIDField = panelField("new-user");
  context.accountIDField = panelField("new-acct");
  EXPECT_EQ(checkDefaults(), eventNotHandledErr);
  EXPECT_STREQ(context.defaultUserID, "new-user");
  EXPECT_STREQ(context.defaultAccountID, "new-acct");
}

// The account ID field is read even when the user ID is missing, so both stored defaults follow the
// panel, and the notice still stops printing.
TEST_F(DefaultCheckTest, TheAccountFieldIsReadAlsoWhenTheUserIDIsMissing) {
  context.accountType = 2;
  strcpy(context.defaultAccountID, "old-acct");
  context.userIDField = panelField("");
  context.accountIDField = panelField("dept-7");
  EXPECT_EQ(checkDefaults(), noErr);
  EXPECT_STREQ(context.defaultAccountID, "dept-7");
  EXPECT_STREQ(context.accountID, "earlier account");
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Notice);
}

// The account ID is checked and copied where the job needs one: in extended accounting whatever the
// account type, in Tallydex accounting for the types 2 and 3 alone. A job without it would print as
// sent and bill no account.
TEST_F(DefaultCheckTest, TheAccountIDIsCheckedWhereTheJobNeedsOne) {
  struct Case {
    SInt32 mode;
    SInt32 accountType;
    const char* accountField;
    bool passes;
    const char* accountID;  // after a pass
  };
  const Case cases[] = {
      {kAccountingExtended, 1, "", false, ""},
      {kAccountingExtended, 1, "PRJ-7", true, "PRJ-7"},
      {kAccountingExtended, 2, "", false, ""},
      {kAccountingExtended, 0, "", false, ""},
      {kAccountingExtended, 4, "", false, ""},
      {kAccountingTallydex, 0, "", false, ""},
      {kAccountingTallydex, 4, "", false, ""},
      {kAccountingTallydex, 4, "DEPT-9", true, "DEPT-9"},
      {4, 2, "", false, ""},
      {4, 3, "DEPT-9", true, "DEPT-9"},
      {4, 1, "", true, "earlier account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", type " + std::to_string(c.accountType) + ", account \"" +
                 c.accountField + "\"");
    context.accountingMode = c.mode;
    context.accountType = c.accountType;
    context.defaultAccountID[0] = '\0';
    strcpy(context.accountID, "earlier account");
    context.userIDField = panelField("alice");
    context.accountIDField = panelField(c.accountField);
    OSStatus result = checkDefaults();
    std::vector<UserFeedback> shown = platform::driver::takeFeedback();
    if (c.passes) {
      EXPECT_EQ(result, eventNotHandledErr);
      EXPECT_THAT(shown, IsEmpty());
      EXPECT_STREQ(context.accountID, c.accountID);
    } else {
      EXPECT_EQ(result, noErr);
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Notice);
      EXPECT_STREQ(context.accountID, "earlier account");
    }
  }
}

// Text that reaches the field without keystrokes is not cut by the key filter. 79 bytes fit an identifier
// field; longer text is a bad default: the notice, and the stored default keeps what it held.
TEST_F(DefaultCheckTest, FieldTextLongerThan79BytesIsABadDefault) {
  strcpy(context.defaultUserID, "stored-user");
  context.userIDField = panelField(std::string(79, 'm'));
  EXPECT_EQ(checkDefaults(), eventNotHandledErr);
  EXPECT_EQ(std::string(context.userID), std::string(79, 'm'));
  EXPECT_EQ(std::string(context.defaultUserID), std::string(79, 'm'));
  platform::driver::takeFeedback();

  strcpy(context.defaultUserID, "stored-user");
  strcpy(context.userID, "earlier user");
  platform::driver::paste(context.userIDField, "m");  // 80 bytes now
  EXPECT_EQ(checkDefaults(), noErr);
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Notice);
  EXPECT_STREQ(context.defaultUserID, "stored-user");
  EXPECT_STREQ(context.userID, "earlier user");
}

// A zero byte ends the converted C string early, so the field's own text is looked at: "a" followed by a
// hidden rest is no identifier "a". The stored default keeps what it held.
TEST_F(DefaultCheckTest, ZeroByteInTheFieldIsABadDefault) {
  strcpy(context.defaultUserID, "stored-user");
  context.userIDField = panelField(std::string("a\0b", 3));
  EXPECT_EQ(checkDefaults(), noErr);
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Notice);
  EXPECT_STREQ(context.defaultUserID, "stored-user");
  EXPECT_STREQ(context.userID, "earlier user");
}

// A stored default that lost its terminating zero is still copied as at most 79 bytes and a zero.
TEST_F(DefaultCheckTest, UnterminatedStoredDefaultIsCopiedBounded) {
  memset(context.defaultUserID, 'z', sizeof(context.defaultUserID));
  EXPECT_EQ(checkDefaults(), eventNotHandledErr);
  EXPECT_EQ(std::string(context.userID), std::string(79, 'z'));
}

}  // namespace
