/*
 * Checks GetSummaryText by its status, by the text in the two arrays it hands out, and by who owns
 * them afterwards. Most tests call it on a record the fixture fills in by hand, so the popup, the
 * restored mode and the bundle can be varied one at a time; the last drives a whole dialog from
 * Prologue to Terminate. A ledger reading taken before and compared after turns a leaked object
 * into a failure.
 */
#include "plugin/summary.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/ledger.h"
#include "driver/toolkit.h"
#include "panel/construction.h"
#include "plugin/lifecycle.h"
#include "settings/eligibility.h"
#include "testing/dialog_fixture.h"

namespace {

using accounting_testing::TempDir;

std::string utf8(CFStringRef string) {
  char buffer[256] = {0};
  if (!string || !CFStringGetCString(string, buffer, sizeof(buffer), kCFStringEncodingUTF8)) return "<none>";
  return buffer;
}

struct Summary {
  OSStatus status;
  std::string title;
  std::string value;
};

// Asks for the summary, checks the shape of what comes back, and releases it.
Summary summaryOf(AccountingContext* context) {
  CFArrayRef titles = nullptr, values = nullptr;
  Summary summary = {GetSummaryText(context, &titles, &values), "<none>", "<none>"};
  // The outputs come as a pair: one array without the other is a failure even when the status is
  // noErr.
  EXPECT_EQ(titles == nullptr, values == nullptr);
  if (titles && values) {
    EXPECT_EQ(CFArrayGetCount(titles), 1);
    EXPECT_EQ(CFArrayGetCount(values), 1);
    // CFArrayGetValueAtIndex returns a borrowed reference, so the text is copied out before the
    // arrays are released below.
    summary.title = utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(titles, 0)));
    summary.value = utf8(static_cast<CFStringRef>(CFArrayGetValueAtIndex(values, 0)));
  }
  if (titles) CFRelease(titles);
  if (values) CFRelease(values);
  return summary;
}

// A record as Prologue leaves it, over the built bundle; every test leaves the ledger as it found it.
class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&context_, 0, sizeof(context_));
    // Fetched before the ledger is read, so that whatever loading the bundle creates is not
    // counted against the test.
    context_.bundle = accounting_testing::accountingBundle();
    context_.accountingMode = kAccountingOff;
    context_.accountType = 1;
    before_ = platform::driver::readLedger();
  }
  void TearDown() override {
    EXPECT_EQ(platform::driver::ledgerDifference(before_, platform::driver::readLedger()), std::vector<std::string>{});
  }
  // Lives inside the fixture, not on the heap, so it must never be passed to Terminate, which
  // calls free on its record.
  AccountingContext context_;
  platform::driver::LedgerSnapshot before_;
};

TEST_F(SummaryTest, TheValueFollowsTheModePopup) {
  WindowRef window = platform::driver::makeWindow("Panel", Rect{0, 0, 100, 300});
  CFStringRef items[] = {CFSTR("Off"), CFSTR("Tallydex"), CFSTR("Extended")};
  CFArrayRef itemArray = CFArrayCreate(nullptr, (const void**)items, 3, &kCFTypeArrayCallBacks);
  Rect bounds = {10, 10, 30, 200};
  CreatePopupButtonControlWithItems(window, &bounds, nullptr, itemArray, 1, &context_.modePopup);
  CFRelease(itemArray);

  // In the first row the popup says 1 and the field says extended: GetSummaryText takes the 1,
  // which is not above kAccountingOff, and answers "Disabled". Reading the field instead would
  // give "Enabled", so each row fails if the wrong source is used.
  struct Case {
    SInt16 popup;
    SInt32 field;  // disagrees with the popup: the popup is what the user sees
    const char* expected;
  } cases[] = {{1, kAccountingExtended, "Disabled"}, {2, kAccountingOff, "Enabled"}, {3, kAccountingOff, "Enabled"}};
  for (const Case& c : cases) {
    SetControlValue(context_.modePopup, c.popup);
    context_.accountingMode = c.field;
    Summary summary = summaryOf(&context_);
    EXPECT_EQ(summary.status, noErr);
    EXPECT_EQ(summary.title, "Accounting");
    EXPECT_EQ(summary.value, c.expected) << c.popup;
  }
  // Takes the popup with it, before TearDown compares the ledger. context_.modePopup is stale from
  // here on, so no summary may be asked for after this.
  DisposeWindow(window);
}

// Before the panel is built there is no popup; the mode restored from the ticket is what it will show.
TEST_F(SummaryTest, BeforeThePanelIsBuiltTheRestoredModeDecides) {
  // modePopup is still NULL from SetUp's memset, which sends GetSummaryText to accountingMode. The
  // 0 row lies below kAccountingOff and pins the "less than or equal" comparison: an equality test
  // would call it enabled.
  struct Case {
    SInt32 mode;
    const char* expected;
  } cases[] = {{kAccountingOff, "Disabled"},
               {kAccountingTallydex, "Enabled"},
               {kAccountingExtended, "Enabled"},
               {0, "Disabled"}};
  for (const Case& c : cases) {
    context_.accountingMode = c.mode;
    Summary summary = summaryOf(&context_);
    EXPECT_EQ(summary.status, noErr);
    EXPECT_EQ(summary.title, "Accounting");
    EXPECT_EQ(summary.value, c.expected) << c.mode;
  }
}

TEST_F(SummaryTest, AStringTableWithoutTheKeysShowsTheKeysThemselves) {
  TempDir files;
  files.write("Bare.plugin/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>com.test.summary.bare</string>"
              "<key>CFBundleDevelopmentRegion</key><string>English</string></dict></plist>\n");
  // The table exists but holds only an unrelated key, so the lookup falls back to the default
  // value, for which GetSummaryText passes the key itself.
  files.write("Bare.plugin/Contents/Resources/English.lproj/Localizable.strings",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>Other</key><string>Text</string></dict></plist>\n");
  CFStringRef path = CFStringCreateWithCString(nullptr, (files.path() + "/Bare.plugin").c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, path, kCFURLPOSIXPathStyle, true);
  CFBundleRef bare = CFBundleCreate(nullptr, url);
  CFRelease(url);
  CFRelease(path);
  ASSERT_NE(bare, nullptr);
  context_.bundle = bare;

  context_.accountingMode = kAccountingOff;
  Summary off = summaryOf(&context_);
  EXPECT_EQ(off.status, noErr);
  // The leading space belongs to the key; the extension's own table maps it to "Accounting"
  // without one.
  EXPECT_EQ(off.title, " Accounting");
  EXPECT_EQ(off.value, " Disabled");
  context_.accountingMode = kAccountingTallydex;
  EXPECT_EQ(summaryOf(&context_).value, " Enabled");
  // Balances CFBundleCreate. The fixture does not release context_.bundle, so a test that puts its
  // own bundle there must do so.
  CFRelease(bare);
}

TEST_F(SummaryTest, WhenNoStringCanBeHadBothOutputsAreNullAndNothingIsKept) {
  // Without a bundle no localized string can be copied.
  context_.bundle = nullptr;
  // The value 1 is a marker that is never dereferenced: finding NULL afterwards proves the
  // function wrote the output itself.
  CFArrayRef titles = reinterpret_cast<CFArrayRef>(1), values = reinterpret_cast<CFArrayRef>(1);
  EXPECT_EQ(GetSummaryText(&context_, &titles, &values), noErr);
  EXPECT_EQ(titles, nullptr);
  EXPECT_EQ(values, nullptr);
}

TEST_F(SummaryTest, ANullContextOrAMissingOutputIsAnError) {
  CFArrayRef titles = reinterpret_cast<CFArrayRef>(1), values = reinterpret_cast<CFArrayRef>(1);
  EXPECT_EQ(GetSummaryText(nullptr, &titles, &values), kAccountingNoContextErr);
  EXPECT_EQ(titles, nullptr);
  EXPECT_EQ(values, nullptr);
  // With everything missing the context error wins, because the context is checked before the
  // outputs.
  EXPECT_EQ(GetSummaryText(nullptr, nullptr, nullptr), kAccountingNoContextErr);

  titles = reinterpret_cast<CFArrayRef>(1);
  // The output that was supplied is still cleared, although the call fails for the other one.
  EXPECT_EQ(GetSummaryText(&context_, &titles, nullptr), paramErr);
  EXPECT_EQ(titles, nullptr);
  values = reinterpret_cast<CFArrayRef>(1);
  EXPECT_EQ(GetSummaryText(&context_, nullptr, &values), paramErr);
  EXPECT_EQ(values, nullptr);
}

TEST_F(SummaryTest, TheArraysOwnTheStringsAndFreeThemWithThemselves) {
  CFArrayRef titles = nullptr, values = nullptr;
  ASSERT_EQ(GetSummaryText(&context_, &titles, &values), noErr);
  ASSERT_NE(titles, nullptr);
  CFTypeRef title = CFArrayGetValueAtIndex(titles, 0);
  CFTypeRef value = CFArrayGetValueAtIndex(values, 0);
  // Appending raises the count to 2 and the end of GetSummaryText's scope drops it to 1, so the
  // array's reference is the only one left.
  EXPECT_EQ(CFGetRetainCount(title), 1);
  EXPECT_EQ(CFGetRetainCount(value), 1);
  EXPECT_EQ(CFGetRetainCount(titles), 1);
  CFRelease(titles);
  CFRelease(values);
  // The fixture's ledger check sees the strings gone with the arrays.
}

// The Print dialog as the user meets it: the summary before the panel, then after each choice.
TEST(SummaryInTheDialog, FollowsTheRestoredModeThenThePanel) {
  accounting_testing::accountingBundle();
  auto before = platform::driver::readLedger();
  {
    // The inner scope destroys the dialog before the final ledger reading, which would otherwise
    // count its objects as left behind.
    accounting_testing::PrintDialog dialog;
    // Must be in the ticket before Initialize, which restores the mode from it.
    PMTicketSetSInt32(dialog.settingsTicket, kTicketClientID, kTicketKeyAccountingMode, kAccountingTallydex, false);
    OSType creator = 0;
    CFStringRef kind = nullptr, title = nullptr;
    UInt32 maxH = 0, maxV = 0;
    PMPDEContext made = nullptr;
    ASSERT_EQ(Prologue(&made, &creator, &kind, &title, &maxH, &maxV), noErr);
    AccountingContext* context = static_cast<AccountingContext*>(made);
    PMPDEFlags flags = 0;
    ASSERT_EQ(Initialize(context, &flags, nullptr, dialog.userPane, dialog.session), noErr);

    EXPECT_EQ(summaryOf(context).value, "Enabled");
    ASSERT_EQ(Open(context), noErr);
    EXPECT_EQ(summaryOf(context).value, "Enabled");
    // Only the control changes hands here, so the next summary shows that the popup is read afresh
    // on each call.
    platform::driver::chooseItem(context->modePopup, kAccountingOff);
    EXPECT_EQ(summaryOf(context).value, "Disabled");
    ASSERT_EQ(Close(context), noErr);
    EXPECT_EQ(Terminate(context, noErr), noErr);
  }
  EXPECT_EQ(platform::driver::ledgerDifference(before, platform::driver::readLedger()), std::vector<std::string>{});
}

}  // namespace
