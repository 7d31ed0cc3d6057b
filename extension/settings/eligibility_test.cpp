/*
 * Drives Initialize through fixture Print dialogs and checks what it leaves in the accounting
 * record, in the settings restored from the ticket and in the driver's ledger. A test sets up the
 * PPD and the tickets, lets Prologue make a record, and then calls Initialize on it. Two kinds of
 * evidence show that nothing happened: the record's bytes equal a copy taken right after Prologue,
 * and two ledger snapshots do not differ. The dialog is declared before the record, so Terminate
 * runs while the dialog's window and session still exist.
 */
#include "settings/eligibility.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "driver/feedback.h"
#include "driver/ledger.h"
#include "panel/events.h"
#include "plugin/lifecycle.h"
#include "testing/dialog_fixture.h"

namespace {

using accounting_testing::DialogOptions;
using accounting_testing::PrintDialog;

// An empty list gives "", so comparing the result with "" checks for no differences and prints the
// differing lines when there are some.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// A record made by Prologue and freed by Terminate, with a snapshot of it as Prologue left it.
class PrologueContext {
 public:
  PrologueContext() {
    OSType creator = 0;
    CFStringRef kind = nullptr;
    CFStringRef title = nullptr;
    UInt32 maxH = 0;
    UInt32 maxV = 0;
    PMPDEContext made = nullptr;
    // On failure record stays null and the snapshot stays unfilled; the destructor then skips
    // Terminate.
    if (Prologue(&made, &creator, &kind, &title, &maxH, &maxV) == noErr) record = (AccountingContext*)made;
    // Copies raw bytes, padding included, because the later memcmp compares padding too.
    if (record) memcpy(&afterPrologue, record, sizeof(afterPrologue));
  }
  ~PrologueContext() {
    if (record) Terminate(record, noErr);
  }
  // A copy would hold the same record, and both destructors would pass it to Terminate.
  PrologueContext(const PrologueContext&) = delete;
  PrologueContext& operator=(const PrologueContext&) = delete;

  // Needs a record, so Prologue must have succeeded. A changed byte anywhere counts, be it a
  // setting, a control reference or a handler.
  bool unchangedSincePrologue() const { return memcmp(&afterPrologue, record, sizeof(afterPrologue)) == 0; }

  AccountingContext* record = nullptr;
  AccountingContext afterPrologue;
};

// A session made for one test, without the fixture's tickets.
struct OwnedSession {
  explicit OwnedSession(PMPrintSession made) : session(made) {}
  ~OwnedSession() { platform::driver::disposeSession(session); }
  OwnedSession(const OwnedSession&) = delete;
  OwnedSession& operator=(const OwnedSession&) = delete;
  PMPrintSession session;
};

// Owns a ticket for one test. Declare it before the session made from it: destruction runs in
// reverse, so the session goes while its ticket still exists.
struct OwnedTicket {
  explicit OwnedTicket(PMTicketRef made) : ticket(made) {}
  ~OwnedTicket() { platform::driver::disposeTicket(ticket); }
  OwnedTicket(const OwnedTicket&) = delete;
  OwnedTicket& operator=(const OwnedTicket&) = delete;
  PMTicketRef ticket;
};

TEST(Initialize, OnlyTheExactManufacturerOrvanIsServed) {
  struct Case {
    const char* manufacturerLine;
    bool served;
  };
  // The near misses each rule out a looser comparison: "orvan" one that ignores case, "Orvan " one
  // that trims, "Orvan Inc" and "Orva" one that stops at the shorter text.
  const Case cases[] = {
      {"*Manufacturer: \"Orvan\"", true},      {"*Manufacturer: \"orvan\"", false},
      {"*Manufacturer: \"Orvan \"", false},    {"*Manufacturer: \"ORVAN\"", false},
      {"*Manufacturer: \"Orvan Inc\"", false}, {"*Manufacturer: \"Orva\"", false},
      {"*Manufacturer: \"\"", false},          {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manufacturerLine);
    DialogOptions options;
    options.manufacturerLine = c.manufacturerLine;
    PrintDialog dialog(options);
    // Taken before Prologue, for the check after Terminate; the second snapshot, after Prologue,
    // isolates what Initialize alone adds.
    platform::driver::LedgerSnapshot before = platform::driver::readLedger();
    {
      PrologueContext context;
      ASSERT_NE(nullptr, context.record);
      platform::driver::LedgerSnapshot afterPrologue = platform::driver::readLedger();
      // A marker value: Initialize must leave the caller's flags as they are, served or not.
      PMPDEFlags flags = 0x5a5a;

      EXPECT_EQ(noErr, Initialize(context.record, &flags, nullptr, dialog.userPane, dialog.session));

      EXPECT_EQ(0x5a5au, flags);
      if (c.served) {
        EXPECT_EQ(dialog.userPane, context.record->userPane);
        EXPECT_EQ(dialog.printButton, context.record->defaultButton);
        EXPECT_EQ(&accountingEventHandler, context.record->buttonHandlerUPP);
        EXPECT_NE(nullptr, context.record->buttonHandlerRef);
        EXPECT_EQ(1u, platform::driver::ledgerDifference(afterPrologue, platform::driver::readLedger()).size());
      } else {
        // An unserved printer still gives noErr, but not even the parent pane may be stored.
        EXPECT_TRUE(context.unchangedSincePrologue());
        EXPECT_EQ("", joined(platform::driver::ledgerDifference(afterPrologue, platform::driver::readLedger())));
      }
    }
    // Terminate takes back whatever Initialize installed.
    EXPECT_EQ("", joined(platform::driver::ledgerDifference(before, platform::driver::readLedger())));
  }
}

TEST(Initialize, AServedPrinterGetsItsSettingsFromTheTicketAndMaxCharsWithoutThePanel) {
  struct Case {
    SInt32 mode;
    SInt32 maxChars;
  };
  for (const Case& c : {Case{kAccountingTallydex, 12}, Case{kAccountingExtended, 64}}) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    PrintDialog dialog;
    PMTicketSetSInt32(dialog.settingsTicket, kTicketClientID, kTicketKeyAccountingMode, c.mode, false);
    // Must be 0: with the prompt on, the restore skips the identifiers, and the account type 2
    // below would come back as 1.
    PMTicketSetSInt32(dialog.settingsTicket, kTicketClientID, kTicketKeyPromptAtPrint, 0, false);
    PMTicketSetSInt32(dialog.settingsTicket, kTicketClientID, kTicketKeyAccountType, 2, false);
    PMTicketSetCString(dialog.settingsTicket, kTicketClientID, kTicketKeyUserID, "grace", false);
    PrologueContext context;
    // The limit is a global that survives from one pass to the next, so it is cleared to prove
    // that this call sets it.
    gMaxChars = 0;

    EXPECT_EQ(noErr, Initialize(context.record, nullptr, nullptr, dialog.userPane, dialog.session));

    EXPECT_EQ(c.mode, context.record->accountingMode);
    EXPECT_EQ(0, context.record->promptAtPrint);
    EXPECT_EQ(2, context.record->accountType);
    EXPECT_STREQ("grace", context.record->defaultUserID);
    EXPECT_FALSE(context.record->panelBuilt);
    EXPECT_EQ(c.maxChars, gMaxChars);
  }
}

TEST(Initialize, ThePrintButtonsHitReachesTheHandlerOnlyForAServedPrinter) {
  // Accounting on with default identifiers that were never entered: the handler holds the print.
  for (bool served : {true, false}) {
    SCOPED_TRACE(served ? "served" : "not served");
    DialogOptions options;
    if (!served) options.manufacturerLine = "*Manufacturer: \"Other\"";
    PrintDialog dialog(options);
    PMTicketSetSInt32(dialog.settingsTicket, kTicketClientID, kTicketKeyAccountingMode, kAccountingTallydex, false);
    PMTicketSetSInt32(dialog.settingsTicket, kTicketClientID, kTicketKeyPromptAtPrint, 0, false);
    PrologueContext context;
    ASSERT_EQ(noErr, Initialize(context.record, nullptr, nullptr, dialog.userPane, dialog.session));

    // noErr means that a handler took the hit and held the print; eventNotHandledErr means that
    // nothing claimed it and the job goes on.
    OSStatus hit = platform::driver::click(dialog.printButton);

    EXPECT_EQ(served ? noErr : eventNotHandledErr, hit);
    // Drains the feedback of a held print so that it does not reach the next pass.
    platform::driver::takeFeedback();
  }
}

// Without a default button there is nothing to hook: no routine is made and nothing is installed, so
// Terminate has nothing to take back.
TEST(Initialize, NoPrintButtonMeansNoHandler) {
  struct Case {
    const char* name;
    bool withPrintSettings;
    bool paneInDialog;
    bool nullPane;
  };
  const Case cases[] = {
      {"no print-settings ticket: the restore fails", false, true, false},
      {"a pane in a window without a default button", true, false, false},
      {"no parent pane", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogOptions options;
    options.withPrintSettings = c.withPrintSettings;
    PrintDialog dialog(options);
    WindowRef bare = platform::driver::makeWindow("Bare", Rect{0, 0, 200, 200});
    Rect paneBounds = {10, 10, 190, 190};
    ControlRef barePane = nullptr;
    CreateUserPaneControl(bare, &paneBounds, 0, &barePane);
    ControlRef pane = c.nullPane ? nullptr : (c.paneInDialog ? dialog.userPane : barePane);

    // The bare window exists already and is disposed after the last comparison, so it stays out of
    // both differences.
    platform::driver::LedgerSnapshot before = platform::driver::readLedger();
    {
      PrologueContext context;
      platform::driver::LedgerSnapshot afterPrologue = platform::driver::readLedger();

      EXPECT_EQ(noErr, Initialize(context.record, nullptr, nullptr, pane, dialog.session));

      // The pane is stored even when no button can be hooked, unlike for an unserved printer.
      EXPECT_EQ(pane, context.record->userPane);
      EXPECT_EQ(nullptr, context.record->defaultButton);
      EXPECT_EQ(nullptr, context.record->buttonHandlerUPP);
      EXPECT_EQ(nullptr, context.record->buttonHandlerRef);
      EXPECT_EQ("", joined(platform::driver::ledgerDifference(afterPrologue, platform::driver::readLedger())));
      EXPECT_EQ(eventNotHandledErr, platform::driver::click(dialog.printButton));
    }
    EXPECT_EQ("", joined(platform::driver::ledgerDifference(before, platform::driver::readLedger())));
    DisposeWindow(bare);
  }
}

TEST(Initialize, NoPrinterInfoTicketIsItsStatusAndChangesNothing) {
  OwnedTicket settings(platform::driver::createTicket());
  // Has print settings but no printer information, so the PPD cannot even be looked for.
  OwnedSession session(platform::driver::createSession(settings.ticket, std::nullopt));
  PrintDialog dialog;
  PrologueContext context;

  EXPECT_EQ(kAccountingNoTicketErr, Initialize(context.record, nullptr, nullptr, dialog.userPane, session.session));

  EXPECT_TRUE(context.unchangedSincePrologue());
}

TEST(Initialize, APPDThatCannotBeOpenedIsTheOpenStatusAndChangesNothing) {
  OwnedTicket settings(platform::driver::createTicket());
  OwnedTicket printerInfo(platform::driver::createPrinterInfoTicket("/nonexistent/printer.ppd"));
  OwnedSession session(platform::driver::createSession(settings.ticket, printerInfo.ticket));
  PPDRef ppd = nullptr;
  PPDOpenRecord record;
  // Opens the same ticket directly to learn the status to expect, instead of fixing one error code
  // in the test.
  OSStatus openStatus = ppdOpenCompiledPPDFromTicket(printerInfo.ticket, &ppd, &record);
  ASSERT_NE(noErr, openStatus);
  PrintDialog dialog;
  PrologueContext context;

  EXPECT_EQ(openStatus, Initialize(context.record, nullptr, nullptr, dialog.userPane, session.session));

  EXPECT_TRUE(context.unchangedSincePrologue());
}

TEST(Initialize, NoContextOrSessionIsTheContextError) {
  PrintDialog dialog;
  PrologueContext context;
  EXPECT_EQ(kAccountingNoContextErr, Initialize(nullptr, nullptr, nullptr, dialog.userPane, dialog.session));
  EXPECT_EQ(kAccountingNoContextErr, Initialize(context.record, nullptr, nullptr, dialog.userPane, nullptr));
  EXPECT_TRUE(context.unchangedSincePrologue());
}

}  // namespace
