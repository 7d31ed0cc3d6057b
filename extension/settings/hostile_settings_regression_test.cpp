// Settings and printers the extension must survive: tickets whose items have the wrong types or values
// far out of range, identifiers of 10 KB from the ticket and from the clipboard, and PPD files with
// empty, huge or no values. Each dialog goes its whole way, from Prologue through the panel, the
// summary, Sync and Print to Terminate, and leaves nothing behind.
#include <gtest/gtest.h>
#include <limits.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/feedback.h"
#include "driver/ledger.h"
#include "driver/toolkit.h"
#include "panel/construction.h"
#include "plugin/lifecycle.h"
#include "plugin/summary.h"
#include "settings/eligibility.h"
#include "settings/sync.h"
#include "testing/dialog_fixture.h"

namespace {

using accounting_testing::accountingControl;
using accounting_testing::DialogOptions;
using accounting_testing::PrintDialog;
using platform::driver::LedgerSnapshot;
using platform::driver::TicketItem;

const std::vector<std::string> kBalanced;
const std::string kTenKilobytes(10240, 'x');

std::string keyName(CFStringRef key) {
  char name[64] = "";
  CFStringGetCString(key, name, sizeof(name), kCFStringEncodingUTF8);
  return name;
}

std::optional<TicketItem> ticketItem(PMTicketRef ticket, CFStringRef key) {
  for (const TicketItem& item : platform::driver::ticketItems(ticket))
    if (item.key == keyName(key)) return item;
  return std::nullopt;
}

void putNumber(PMTicketRef ticket, CFStringRef key, SInt32 value) {
  ASSERT_EQ(noErr, PMTicketSetSInt32(ticket, kTicketClientID, key, value, false));
}

void putText(PMTicketRef ticket, CFStringRef key, const std::string& value) {
  ASSERT_EQ(noErr, PMTicketSetCString(ticket, kTicketClientID, key, value.c_str(), false));
}

// One extension dialog in a fixture Print dialog: Prologue at the start, Close and Terminate at the
// end whatever the test did in between.
class Dialog {
 public:
  explicit Dialog(const DialogOptions& options = DialogOptions()) : print(options) {
    OSType creator = 0;
    CFStringRef kind = nullptr;
    CFStringRef title = nullptr;
    UInt32 maxH = 0;
    UInt32 maxV = 0;
    Prologue(&context, &creator, &kind, &title, &maxH, &maxV);
  }
  ~Dialog() {
    Close(context);
    Terminate(context, noErr);
  }
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  AccountingContext* record() const { return static_cast<AccountingContext*>(context); }
  OSStatus initialize() {
    PMPDEFlags flags = 0;
    return Initialize(context, &flags, nullptr, print.userPane, print.session);
  }
  ControlRef control(SInt32 id) const { return accountingControl(print.window, id); }
  SInt32 value(SInt32 id) const { return platform::driver::readControl(control(id)).value; }
  // The Summary pane's value text ("Enabled" or "Disabled").
  std::string summary() const {
    CFArrayRef titles = nullptr;
    CFArrayRef values = nullptr;
    EXPECT_EQ(noErr, GetSummaryText(context, &titles, &values));
    std::string text;
    if (values != nullptr && CFArrayGetCount(values) == 1) {
      char buffer[64] = "";
      CFStringGetCString(static_cast<CFStringRef>(CFArrayGetValueAtIndex(values, 0)), buffer, sizeof(buffer),
                         kCFStringEncodingUTF8);
      text = buffer;
    }
    if (titles != nullptr) CFRelease(titles);
    if (values != nullptr) CFRelease(values);
    return text;
  }

  PrintDialog print;
  PMPDEContext context = nullptr;
};

class HostileSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    accounting_testing::accountingBundle();
    gContext = nullptr;
    before_ = platform::driver::readLedger();
  }
  void TearDown() override {
    platform::driver::takeFeedback();
    EXPECT_EQ(platform::driver::ledgerDifference(before_, platform::driver::readLedger()), kBalanced);
    gContext = nullptr;
  }

 private:
  LedgerSnapshot before_;
};

// Every item stored with the other type: a number as text, a text as a number, and a 10 KB text where
// a number belongs. The restore takes none of them, the panel shows what Prologue started with, and
// the save puts every item back with its own type.
TEST_F(HostileSettings, ItemsOfTheWrongTypeAreIgnoredAndSavedBackWithTheirOwnType) {
  struct Item {
    CFStringRef key;
    bool isString;  // the type the extension writes
  };
  const Item items[] = {{kTicketKeyAccountingMode, false}, {kTicketKeyPromptAtPrint, false},
                        {kTicketKeyMaskUserID, false},     {kTicketKeyMaskAccountID, false},
                        {kTicketKeyAccountType, false},    {kTicketKeyUserID, true},
                        {kTicketKeyAccountID, true}};
  for (const std::string& wrongText : {std::string("3"), kTenKilobytes}) {
    SCOPED_TRACE(wrongText.size() == 1 ? "numbers stored as short texts" : "numbers stored as 10 KB texts");
    Dialog dialog;
    for (const Item& item : items) {
      if (item.isString)
        putNumber(dialog.print.settingsTicket, item.key, 42);
      else
        putText(dialog.print.settingsTicket, item.key, wrongText);
    }
    ASSERT_EQ(noErr, dialog.initialize());
    EXPECT_EQ(noErr, Sync(dialog.context, dialog.print.session, true));
    EXPECT_EQ(kAccountingOff, dialog.record()->accountingMode);
    EXPECT_EQ(1, dialog.record()->accountType);
    EXPECT_STREQ("", dialog.record()->defaultUserID);
    EXPECT_STREQ("", dialog.record()->defaultAccountID);

    ASSERT_EQ(noErr, Open(dialog.context));
    EXPECT_EQ(kAccountingOff, dialog.value(kModePopupID));
    EXPECT_EQ("Disabled", dialog.summary());

    EXPECT_EQ(noErr, Sync(dialog.context, dialog.print.session, false));
    for (const Item& item : items) {
      std::optional<TicketItem> saved = ticketItem(dialog.print.settingsTicket, item.key);
      ASSERT_TRUE(saved.has_value()) << keyName(item.key);
      EXPECT_EQ(item.isString, saved->isString) << keyName(item.key);
    }
    EXPECT_EQ(eventNotHandledErr, platform::driver::click(dialog.print.printButton)) << "accounting off: the job goes";
  }
}

// Numbers far outside the popups' items: the restore takes them as they are, the popups show an item
// they have, the summary follows the popup, and Print answers without crashing, whatever it decides.
TEST_F(HostileSettings, OutOfRangeModesAndTypesShowAnItemThePopupHas) {
  struct Case {
    SInt32 mode;
    SInt32 prompt;
    SInt32 type;
  };
  const Case cases[] = {
      {0, 0, 1},         {4, 0, 1},  {-1, 0, 1}, {INT_MAX, 0, 1},  {INT_MIN, 1, 1},
      {2, 0, 9},         {3, 0, -5}, {2, 5, 0},  {3, -1, INT_MAX}, {INT_MAX, INT_MAX, INT_MIN},
      {65537, 1, 65539},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", prompt " + std::to_string(c.prompt) + ", type " +
                 std::to_string(c.type));
    Dialog dialog;
    putNumber(dialog.print.settingsTicket, kTicketKeyAccountingMode, c.mode);
    putNumber(dialog.print.settingsTicket, kTicketKeyPromptAtPrint, c.prompt);
    putNumber(dialog.print.settingsTicket, kTicketKeyAccountType, c.type);
    ASSERT_EQ(noErr, dialog.initialize());
    EXPECT_EQ(c.mode, dialog.record()->accountingMode);
    dialog.summary();

    ASSERT_EQ(noErr, Open(dialog.context));
    for (SInt32 popup : {kModePopupID, kAccountTypePopupID}) {
      SInt32 shown = dialog.value(popup);
      EXPECT_GE(shown, 1) << "popup " << popup;
      EXPECT_LE(shown, 3) << "popup " << popup;
    }
    EXPECT_EQ(dialog.value(kModePopupID) == kAccountingOff ? "Disabled" : "Enabled", dialog.summary());

    // With the prompt asked for, its modal loop has no input and is cancelled, as Escape would.
    platform::driver::click(dialog.print.printButton);
    EXPECT_EQ(noErr, Sync(dialog.context, dialog.print.session, false));
    EXPECT_EQ(noErr, Sync(dialog.context, dialog.print.session, true));
  }
}

// Identifiers of 10 KB: from the ticket they do not fit their fields and are not taken; pasted into
// the panel's fields they are cut to 79 bytes when saved, and Print refuses them as defaults.
TEST_F(HostileSettings, TenKilobyteIdentifiersNeverReachPastTheirFields) {
  Dialog dialog;
  putNumber(dialog.print.settingsTicket, kTicketKeyAccountingMode, kAccountingExtended);
  putNumber(dialog.print.settingsTicket, kTicketKeyPromptAtPrint, 0);
  putText(dialog.print.settingsTicket, kTicketKeyUserID, kTenKilobytes);
  putText(dialog.print.settingsTicket, kTicketKeyAccountID, kTenKilobytes);
  ASSERT_EQ(noErr, dialog.initialize());
  EXPECT_STREQ("", dialog.record()->defaultUserID);
  EXPECT_STREQ("", dialog.record()->defaultAccountID);
  ASSERT_EQ(noErr, Open(dialog.context));
  EXPECT_EQ("", platform::driver::readControl(dialog.control(kUserIDFieldID)).text);

  // Typed key by key, the field stops at the extended scheme's limit.
  platform::driver::typeText(dialog.control(kUserIDFieldID), kTenKilobytes);
  EXPECT_EQ(std::string(64, 'x'), platform::driver::readControl(dialog.control(kUserIDFieldID)).text);

  platform::driver::paste(dialog.control(kUserIDFieldID), kTenKilobytes);
  platform::driver::paste(dialog.control(kAccountIDFieldID), kTenKilobytes);
  EXPECT_EQ(noErr, Sync(dialog.context, dialog.print.session, false));
  for (CFStringRef key : {kTicketKeyUserID, kTicketKeyAccountID}) {
    std::optional<TicketItem> saved = ticketItem(dialog.print.settingsTicket, key);
    ASSERT_TRUE(saved.has_value()) << keyName(key);
    EXPECT_EQ(std::string(kIdentifierFieldSize - 1, 'x'), saved->text) << keyName(key);
  }

  platform::driver::takeFeedback();
  EXPECT_NE(eventNotHandledErr, platform::driver::click(dialog.print.printButton)) << "the job is held";
  std::vector<platform::driver::UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(platform::driver::UserFeedback::Kind::Notice, shown[0].kind);
}

// PPD files that are no printer's: a Manufacturer value that is empty, 70 KB long, or "Orvan" with
// more after it; no Manufacturer at all; an empty file; an image. None is served, Initialize answers,
// and the dialog prints without accounting.
TEST_F(HostileSettings, PPDsWithEmptyHugeOrNoValuesAreNotServed) {
  struct Case {
    const char* what;
    std::string manufacturerLine;
    std::optional<std::string> wholeFile;  // written instead of the fixture's PPD
  };
  const std::vector<Case> cases = {
      {"an empty value", "*Manufacturer: \"\"", std::nullopt},
      {"a 70 KB value", "*Manufacturer: \"" + std::string(70000, 'O') + "\"", std::nullopt},
      {"Orvan and 300 bytes more", "*Manufacturer: \"Orvan" + std::string(300, ' ') + "\"", std::nullopt},
      {"an unclosed value", "*Manufacturer: \"Orvan", std::nullopt},
      {"no keyword", "", std::nullopt},
      {"an empty file", "", std::string()},
      {"a GIF", "", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogOptions options;
    options.manufacturerLine = c.manufacturerLine;
    Dialog dialog(options);
    if (c.wholeFile) {
      // The printer-info ticket names the fixture's PPD; the file itself is what the printer brings.
      char path[1024] = "";
      CFStringRef name = nullptr;
      ASSERT_EQ(noErr, PMTicketGetCFString(dialog.print.printerInfoTicket, kPMTopLevel, kPMTopLevel, kPMPPDFileNameKey,
                                           &name));
      CFStringGetCString(name, path, sizeof(path), kCFStringEncodingUTF8);  // the ticket's own string
      FILE* file = fopen(path, "wb");
      ASSERT_NE(nullptr, file);
      fwrite(c.wholeFile->data(), 1, c.wholeFile->size(), file);
      fclose(file);
    }
    dialog.initialize();
    EXPECT_EQ(nullptr, dialog.record()->buttonHandlerRef) << "an unserved printer's Print button is not hooked";
    EXPECT_EQ(eventNotHandledErr, platform::driver::click(dialog.print.printButton)) << "the job goes";
    EXPECT_EQ("Disabled", dialog.summary());
  }
}

}  // namespace
