// The per-dialog record and gContext, through the extension's objects linked into this test: the
// bundle loaded by the plug-in service keeps a gContext of its own.
#include "plugin/lifecycle.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "driver/ledger.h"
#include "driver/toolkit.h"
#include "panel/construction.h"
#include "settings/eligibility.h"
#include "testing/dialog_fixture.h"

namespace {

using platform::driver::ledgerDifference;
using platform::driver::LedgerSnapshot;
using platform::driver::readLedger;

const std::vector<std::string> kBalanced;

struct PrologueOutputs {
  PMPDEContext context = nullptr;
  OSType creator = 'none';
  CFStringRef kind = CFSTR("host kind");
  CFStringRef title = CFSTR("host title");
  UInt32 maxH = 1;
  UInt32 maxV = 2;

  OSStatus call() { return Prologue(&context, &creator, &kind, &title, &maxH, &maxV); }
  AccountingContext* record() const { return static_cast<AccountingContext*>(context); }
};

class Lifecycle : public ::testing::Test {
 protected:
  // Prologue finds the plug-in's bundle by identifier, so it must exist in the process first.
  void SetUp() override {
    accounting_testing::accountingBundle();
    gContext = nullptr;
  }
  void TearDown() override { gContext = nullptr; }
};

TEST_F(Lifecycle, PrologueStartsTheRecordWithAccountingOffAndEverythingElseEmpty) {
  PrologueOutputs out;
  ASSERT_EQ(out.call(), noErr);
  AccountingContext* record = out.record();
  ASSERT_NE(record, nullptr);

  ASSERT_NE(record->bundle, nullptr);
  EXPECT_TRUE(CFEqual(CFBundleGetIdentifier(record->bundle), CFSTR("com.orvan.print.pde.Accounting_lpx610_620")));
  ASSERT_NE(record->title, nullptr);
  EXPECT_TRUE(CFEqual(record->title, CFSTR("Accounting")));
  EXPECT_EQ(record->accountingMode, kAccountingOff);
  EXPECT_EQ(record->accountType, 1);
  EXPECT_EQ(record->promptAtPrint, 0);
  EXPECT_EQ(record->maskUserID, 0);
  EXPECT_EQ(record->maskAccountID, 0);
  EXPECT_FALSE(record->cancelled);
  EXPECT_FALSE(record->panelBuilt);
  EXPECT_STREQ(record->userID, "");
  EXPECT_STREQ(record->defaultAccountID, "");
  EXPECT_EQ(record->savedAccountLabelBounds.top, 0);
  EXPECT_EQ(record->savedAccountFieldBounds.top, 0);
  EXPECT_EQ(gContext, record);

  // Every other field, references, strings and rectangles alike, is zero.
  AccountingContext expected;
  memset(&expected, 0, sizeof expected);
  expected.bundle = record->bundle;
  expected.title = record->title;
  expected.accountingMode = kAccountingOff;
  expected.accountType = 1;
  EXPECT_EQ(memcmp(record, &expected, sizeof expected), 0);

  EXPECT_EQ(Terminate(record, noErr), noErr);
}

TEST_F(Lifecycle, PrologueTellsThePrintingSystemWhoTheExtensionIs) {
  PrologueOutputs out;
  ASSERT_EQ(out.call(), noErr);
  EXPECT_EQ(out.creator, (OSType)'pde ');
  EXPECT_TRUE(CFEqual(out.kind, CFSTR("com.orvan.print.pde.AccountingKind")));
  EXPECT_EQ(out.title, out.record()->title);  // handed out, still owned by the record
  EXPECT_EQ(out.maxH, 150u);
  EXPECT_EQ(out.maxV, 378u);
  EXPECT_EQ(Terminate(out.context, noErr), noErr);
}

TEST_F(Lifecycle, PrologueWithAMissingOutputWritesNothing) {
  for (int missing = 0; missing < 6; ++missing) {
    SCOPED_TRACE(missing);
    PrologueOutputs out;
    LedgerSnapshot before = readLedger();
    EXPECT_EQ(Prologue(missing == 0 ? nullptr : &out.context, missing == 1 ? nullptr : &out.creator,
                       missing == 2 ? nullptr : &out.kind, missing == 3 ? nullptr : &out.title,
                       missing == 4 ? nullptr : &out.maxH, missing == 5 ? nullptr : &out.maxV),
              paramErr);
    PrologueOutputs untouched;
    EXPECT_EQ(out.context, untouched.context);
    EXPECT_EQ(out.creator, untouched.creator);
    EXPECT_EQ(out.kind, untouched.kind);
    EXPECT_EQ(out.title, untouched.title);
    EXPECT_EQ(out.maxH, untouched.maxH);
    EXPECT_EQ(out.maxV, untouched.maxV);
    EXPECT_EQ(gContext, nullptr);
    EXPECT_EQ(ledgerDifference(before, readLedger()), kBalanced);
  }
}

TEST_F(Lifecycle, SecondPrologueMovesGContextAndLeavesTheFirstRecordAlone) {
  PrologueOutputs first;
  ASSERT_EQ(first.call(), noErr);
  first.record()->accountingMode = kAccountingExtended;
  AccountingContext firstBefore;
  memcpy(&firstBefore, first.record(), sizeof firstBefore);

  PrologueOutputs second;
  ASSERT_EQ(second.call(), noErr);
  EXPECT_NE(second.record(), first.record());
  EXPECT_EQ(gContext, second.record());
  EXPECT_EQ(second.record()->accountingMode, kAccountingOff);
  EXPECT_EQ(memcmp(first.record(), &firstBefore, sizeof firstBefore), 0);

  // Ending the older dialog leaves gContext on the newer record; ending the newer one clears it, so the
  // key filter can never read a freed record through it.
  EXPECT_EQ(Terminate(first.context, noErr), noErr);
  EXPECT_EQ(gContext, second.record());
  EXPECT_EQ(Terminate(second.context, noErr), noErr);
  EXPECT_EQ(gContext, nullptr);
}

TEST_F(Lifecycle, TerminateOfTheNewestRecordAfterTheOlderOneClearsGContext) {
  PrologueOutputs first, second;
  ASSERT_EQ(first.call(), noErr);
  ASSERT_EQ(second.call(), noErr);
  EXPECT_EQ(Terminate(second.context, noErr), noErr);
  // The older record is alive but no longer the newest: gContext designates nothing rather than guess.
  EXPECT_EQ(gContext, nullptr);
  EXPECT_EQ(Terminate(first.context, noErr), noErr);
  EXPECT_EQ(gContext, nullptr);
}

TEST_F(Lifecycle, CloseAndTerminateWithoutAContextAreRefused) {
  EXPECT_EQ(Close(nullptr), kAccountingNoContextErr);
  EXPECT_EQ(Terminate(nullptr, noErr), kAccountingNoContextErr);
}

TEST_F(Lifecycle, CloseWithoutOpenOrTwiceChangesNothing) {
  PrologueOutputs out;
  ASSERT_EQ(out.call(), noErr);
  AccountingContext before;
  memcpy(&before, out.record(), sizeof before);
  LedgerSnapshot ledger = readLedger();

  EXPECT_EQ(Close(out.context), noErr);
  EXPECT_EQ(Close(out.context), noErr);
  EXPECT_EQ(memcmp(out.record(), &before, sizeof before), 0);
  EXPECT_EQ(ledgerDifference(ledger, readLedger()), kBalanced);
  EXPECT_EQ(Terminate(out.context, noErr), noErr);
}

TEST_F(Lifecycle, TerminateOfANeverServedNeverOpenedRecordFreesTheTitleAndTheRecord) {
  accounting_testing::DialogOptions options;
  options.manufacturerLine = "*Manufacturer: \"Another Maker\"";
  accounting_testing::PrintDialog dialog(options);
  LedgerSnapshot before = readLedger();

  PrologueOutputs out;
  ASSERT_EQ(out.call(), noErr);
  PMPDEFlags flags = 0;
  Initialize(out.context, &flags, nullptr, dialog.userPane, dialog.session);
  EXPECT_EQ(out.record()->buttonHandlerUPP, nullptr);
  EXPECT_EQ(out.record()->imageManager, nullptr);
  // The record's reference to its title is the one Terminate gives up.
  CFStringRef title = out.record()->title;
  ASSERT_NE(title, nullptr);
  CFRetain(title);
  CFIndex held = CFGetRetainCount(title);

  EXPECT_EQ(Terminate(out.context, noErr), noErr);
  EXPECT_EQ(CFGetRetainCount(title), held - 1);
  CFRelease(title);
  EXPECT_EQ(ledgerDifference(before, readLedger()), kBalanced);
}

// A served printer with its panel opened: Close takes the command handler down, Terminate the Print
// button's handler and the image cache; once the dialog is gone nothing of the extension is left.
TEST_F(Lifecycle, CloseAndTerminateTakeDownWhatTheDialogInstalled) {
  LedgerSnapshot before = readLedger();
  {
    accounting_testing::PrintDialog dialog;
    PrologueOutputs out;
    ASSERT_EQ(out.call(), noErr);
    AccountingContext* record = out.record();
    PMPDEFlags flags = 0;
    ASSERT_EQ(Initialize(out.context, &flags, nullptr, dialog.userPane, dialog.session), noErr);
    EXPECT_NE(record->buttonHandlerRef, nullptr);

    ASSERT_EQ(Open(out.context), noErr);
    EXPECT_NE(record->panelHandlerRef, nullptr);
    LedgerSnapshot open = readLedger();
    EXPECT_EQ(Close(out.context), noErr);
    EXPECT_EQ(record->panelHandlerRef, nullptr);
    EXPECT_EQ(record->panelHandlerUPP, nullptr);
    EXPECT_EQ(ledgerDifference(open, readLedger()), std::vector<std::string>{"EventHandler: -1"});

    // Brought to the front again and closed again: one handler each time, never two.
    ASSERT_EQ(Open(out.context), noErr);
    EXPECT_EQ(Close(out.context), noErr);
    EXPECT_EQ(Close(out.context), noErr);
    EXPECT_EQ(ledgerDifference(open, readLedger()), std::vector<std::string>{"EventHandler: -1"});

    EXPECT_EQ(Terminate(out.context, noErr), noErr);
    EXPECT_EQ(gContext, nullptr);
  }
  EXPECT_EQ(ledgerDifference(before, readLedger()), kBalanced);
}

// A printing system that ends the dialog with the panel still in front, without Close.
TEST_F(Lifecycle, TerminateWithThePanelInFrontRemovesItsCommandHandlerToo) {
  accounting_testing::PrintDialog dialog;
  PrologueOutputs out;
  ASSERT_EQ(out.call(), noErr);
  PMPDEFlags flags = 0;
  ASSERT_EQ(Initialize(out.context, &flags, nullptr, dialog.userPane, dialog.session), noErr);
  ASSERT_EQ(Open(out.context), noErr);
  EXPECT_EQ(Terminate(out.context, noErr), noErr);
  // With the record freed, a help command to the dialog must find no handler of the extension.
  EXPECT_EQ(platform::driver::sendCommand(dialog.window, kAccountingHelpCommand), eventNotHandledErr);
}

}  // namespace
