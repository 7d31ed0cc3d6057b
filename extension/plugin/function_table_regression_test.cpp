// The function table as a careless or hostile printing system drives it: NULL in every argument of
// every entry, the entries called out of their order, and two dialogs open at once sharing gContext.
// Whatever comes, nothing crashes, each call answers with its status, and the platform gets back
// every object the dialogs were handed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/ledger.h"
#include "driver/toolkit.h"
#include "plugin/factory.h"
#include "testing/dialog_fixture.h"

namespace {

using accounting_testing::accountingControl;
using accounting_testing::PrintDialog;
using platform::driver::ledgerDifference;
using platform::driver::LedgerSnapshot;
using platform::driver::readLedger;

const std::vector<std::string> kBalanced;

// The extension's interface object and its table, as QueryInterface hands them to the printing system.
class Table {
 public:
  Table() {
    CreatePlugInInterface(&object_);
    if (object_ != nullptr) table_ = object_->vtable;
  }
  ~Table() {
    PMPlugInHeaderInterface* header = header_();
    if (table_ != nullptr) table_->plugInHeader.Release(&header);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const PlugInIntfVTable* get() const { return table_; }
  PMPlugInHeaderInterface* header_() const { return reinterpret_cast<PMPlugInHeaderInterface*>(object_); }

 private:
  PlugInIntf* object_ = nullptr;
  const PlugInIntfVTable* table_ = nullptr;
};

PMPDEContext prologue(const PlugInIntfVTable& table) {
  PMPDEContext context = nullptr;
  OSType creator = 0;
  CFStringRef kind = nullptr;
  CFStringRef title = nullptr;
  UInt32 maxH = 0;
  UInt32 maxV = 0;
  EXPECT_EQ(table.Prologue(&context, &creator, &kind, &title, &maxH, &maxV), noErr);
  return context;
}

void putNumber(PMTicketRef ticket, CFStringRef key, SInt32 value) {
  ASSERT_EQ(PMTicketSetSInt32(ticket, kTicketClientID, key, value, false), noErr);
}

class FunctionTable : public ::testing::Test {
 protected:
  void SetUp() override {
    accounting_testing::accountingBundle();  // Prologue finds its bundle by identifier
    gContext = nullptr;
    before_ = readLedger();
    ASSERT_NE(table_.get(), nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(gContext, nullptr) << "a terminated dialog left gContext pointing at its freed record";
    gContext = nullptr;
  }
  // What the dialogs of a test left behind, once the table itself is gone too.
  std::vector<std::string> leftBehind() const { return ledgerDifference(before_, readLedger()); }

  const PlugInIntfVTable& table() const { return *table_.get(); }

 private:
  LedgerSnapshot before_;
  Table table_;
};

TEST_F(FunctionTable, NullInEveryArgumentOfEveryEntryIsAnErrorOrHarmless) {
  {
    PrintDialog dialog;
    PMPDEContext context = prologue(table());
    ASSERT_NE(context, nullptr);
    const PlugInIntfVTable& t = table();
    PMPDEFlags flags = 0;
    OSType creator = 0;
    CFStringRef kind = nullptr;
    CFStringRef title = nullptr;
    UInt32 maxH = 0;
    UInt32 maxV = 0;
    PMPDEContext made = nullptr;
    CFArrayRef titles = nullptr;
    CFArrayRef values = nullptr;
    PMPlugInAPIVersion version{};
    PMPlugInHeaderInterface* noObject = nullptr;

    struct Case {
      const char* call;
      std::function<OSStatus()> run;
      OSStatus expected;
    };
    const Case cases[] = {
        {"Retain(NULL)", [&] { return t.plugInHeader.Retain(nullptr); }, noErr},
        {"Release(NULL)", [&] { return t.plugInHeader.Release(nullptr); }, noErr},
        {"Release(&NULL)", [&] { return t.plugInHeader.Release(&noObject); }, noErr},
        {"GetAPIVersion(NULL, &version)", [&] { return t.plugInHeader.GetAPIVersion(nullptr, &version); }, noErr},
        {"GetAPIVersion(NULL, NULL)", [&] { return t.plugInHeader.GetAPIVersion(nullptr, nullptr); }, paramErr},
        {"Prologue(NULL, ...)", [&] { return t.Prologue(nullptr, &creator, &kind, &title, &maxH, &maxV); }, paramErr},
        {"Prologue(&context, NULL, ...)", [&] { return t.Prologue(&made, nullptr, &kind, &title, &maxH, &maxV); },
         paramErr},
        {"Prologue(..., NULL kind, ...)", [&] { return t.Prologue(&made, &creator, nullptr, &title, &maxH, &maxV); },
         paramErr},
        {"Prologue(..., NULL title, ...)", [&] { return t.Prologue(&made, &creator, &kind, nullptr, &maxH, &maxV); },
         paramErr},
        {"Prologue(..., NULL maxH, ...)", [&] { return t.Prologue(&made, &creator, &kind, &title, nullptr, &maxV); },
         paramErr},
        {"Prologue(..., NULL maxV)", [&] { return t.Prologue(&made, &creator, &kind, &title, &maxH, nullptr); },
         paramErr},
        {"Initialize(NULL, ...)",
         [&] { return t.Initialize(nullptr, &flags, nullptr, dialog.userPane, dialog.session); },
         kAccountingNoContextErr},
        {"Initialize(context, ..., NULL session)",
         [&] { return t.Initialize(context, &flags, nullptr, dialog.userPane, nullptr); }, kAccountingNoContextErr},
        {"Sync(NULL, session, save)", [&] { return t.Sync(nullptr, dialog.session, false); }, kAccountingSyncParamErr},
        {"Sync(NULL, session, restore)", [&] { return t.Sync(nullptr, dialog.session, true); },
         kAccountingSyncParamErr},
        {"Sync(context, NULL, save)", [&] { return t.Sync(context, nullptr, false); }, kAccountingSyncParamErr},
        {"Sync(context, NULL, restore)", [&] { return t.Sync(context, nullptr, true); }, kAccountingSyncParamErr},
        {"GetSummaryText(NULL, ...)", [&] { return t.GetSummaryText(nullptr, &titles, &values); },
         kAccountingNoContextErr},
        {"GetSummaryText(context, NULL, &values)", [&] { return t.GetSummaryText(context, nullptr, &values); },
         paramErr},
        {"GetSummaryText(context, &titles, NULL)", [&] { return t.GetSummaryText(context, &titles, nullptr); },
         paramErr},
        {"Open(NULL)", [&] { return t.Open(nullptr); }, kAccountingNoContextErr},
        {"Close(NULL)", [&] { return t.Close(nullptr); }, kAccountingNoContextErr},
        {"Terminate(NULL, noErr)", [&] { return t.Terminate(nullptr, noErr); }, kAccountingNoContextErr},
    };
    for (const Case& c : cases) {
      EXPECT_EQ(c.run(), c.expected) << c.call;
      EXPECT_EQ(made, nullptr) << c.call << " handed out a context";
      EXPECT_EQ(titles, nullptr) << c.call;
      EXPECT_EQ(values, nullptr) << c.call;
    }

    // NULL flags, reference and user pane are the printing system's to leave out: the dialog goes on.
    EXPECT_EQ(t.Initialize(context, nullptr, nullptr, nullptr, dialog.session), noErr);
    EXPECT_NE(t.Open(context), noErr) << "there is no user pane to put the panel in";
    EXPECT_EQ(t.Sync(context, dialog.session, false), noErr);
    EXPECT_EQ(t.Close(context), noErr);
    EXPECT_EQ(t.Terminate(context, noErr), noErr);
  }
  EXPECT_EQ(leftBehind(), kBalanced);
}

// Each sequence is one dialog's whole life in an order the printing system does not document; the
// dialog ends with Terminate whatever came before.
TEST_F(FunctionTable, CallsOutOfTheirOrderAreAnsweredAndLeaveNothingBehind) {
  enum Call { kInitialize, kOpen, kClose, kSave, kRestore, kSummary };
  struct Case {
    const char* order;
    std::vector<Call> calls;
  };
  const Case cases[] = {
      {"Open before Initialize", {kOpen, kInitialize, kOpen, kClose}},
      {"Sync both ways before Initialize", {kSave, kRestore, kInitialize, kOpen, kClose}},
      {"Summary before Initialize", {kSummary, kInitialize, kSummary}},
      {"Close before Open, and twice", {kInitialize, kClose, kClose, kOpen, kClose, kClose}},
      {"Initialize twice", {kInitialize, kInitialize, kOpen, kClose}},
      {"Open twice without Close", {kInitialize, kOpen, kOpen, kOpen}},
      {"Terminate with the panel in front", {kInitialize, kOpen}},
      {"Sync and Summary after Close", {kInitialize, kOpen, kClose, kSave, kRestore, kSummary}},
      {"Terminate straight after Prologue", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    {
      PrintDialog dialog;
      const PlugInIntfVTable& t = table();
      PMPDEContext context = prologue(t);
      ASSERT_NE(context, nullptr);
      for (Call call : c.calls) {
        switch (call) {
          case kInitialize: {
            PMPDEFlags flags = 0;
            EXPECT_EQ(t.Initialize(context, &flags, nullptr, dialog.userPane, dialog.session), noErr);
            break;
          }
          case kOpen:
            // Before Initialize the panel has no user pane to go into; afterwards it opens.
            t.Open(context);
            break;
          case kClose:
            EXPECT_EQ(t.Close(context), noErr);
            break;
          case kSave:
            EXPECT_EQ(t.Sync(context, dialog.session, false), noErr);
            break;
          case kRestore:
            EXPECT_EQ(t.Sync(context, dialog.session, true), noErr);
            break;
          case kSummary: {
            CFArrayRef titles = nullptr;
            CFArrayRef values = nullptr;
            EXPECT_EQ(t.GetSummaryText(context, &titles, &values), noErr);
            ASSERT_NE(titles, nullptr);
            ASSERT_NE(values, nullptr);
            EXPECT_EQ(CFArrayGetCount(titles), 1);
            CFRelease(titles);
            CFRelease(values);
            break;
          }
        }
      }
      EXPECT_EQ(t.Terminate(context, noErr), noErr);
      // The Print button's handler went with the record: a click now reaches nobody.
      EXPECT_EQ(platform::driver::click(dialog.printButton), eventNotHandledErr);
    }
    EXPECT_EQ(leftBehind(), kBalanced);
  }
}

// Two Print dialogs at once: gContext designates the newer one, and the key filter of both reads the
// scheme through it. Typing in the older dialog follows the newer dialog's scheme; once the newer one
// goes, the older one falls back to the tighter limit and is never reached through a freed record.
TEST_F(FunctionTable, TwoDialogsAtOnceShareGContextAndOutliveEachOther) {
  {
    const PlugInIntfVTable& t = table();
    PrintDialog tallydexDialog;
    PrintDialog extendedDialog;
    putNumber(tallydexDialog.settingsTicket, kTicketKeyAccountingMode, kAccountingTallydex);
    putNumber(tallydexDialog.settingsTicket, kTicketKeyPromptAtPrint, 0);
    putNumber(extendedDialog.settingsTicket, kTicketKeyAccountingMode, kAccountingExtended);
    putNumber(extendedDialog.settingsTicket, kTicketKeyPromptAtPrint, 0);

    PMPDEFlags flags = 0;
    PMPDEContext older = prologue(t);
    ASSERT_EQ(t.Initialize(older, &flags, nullptr, tallydexDialog.userPane, tallydexDialog.session), noErr);
    ASSERT_EQ(t.Open(older), noErr);
    PMPDEContext newer = prologue(t);
    ASSERT_EQ(t.Initialize(newer, &flags, nullptr, extendedDialog.userPane, extendedDialog.session), noErr);
    ASSERT_EQ(t.Open(newer), noErr);
    ASSERT_EQ(gContext, newer);

    ControlRef olderField = accountingControl(tallydexDialog.window, kUserIDFieldID);
    ControlRef newerField = accountingControl(extendedDialog.window, kUserIDFieldID);
    ASSERT_NE(olderField, nullptr);
    ASSERT_NE(newerField, nullptr);
    const std::string typed(70, 'k');
    platform::driver::typeText(olderField, typed);
    platform::driver::typeText(newerField, typed);
    EXPECT_EQ(platform::driver::readControl(olderField).text, std::string(64, 'k'))
        << "the older dialog's field follows the newer dialog's extended scheme";
    EXPECT_EQ(platform::driver::readControl(newerField).text, std::string(64, 'k'));

    // Both dialogs save what their own fields hold.
    EXPECT_EQ(t.Sync(older, tallydexDialog.session, false), noErr);
    EXPECT_EQ(t.Sync(newer, extendedDialog.session, false), noErr);
    char saved[kIdentifierFieldSize] = {};
    EXPECT_EQ(PMTicketGetCString(tallydexDialog.settingsTicket, kPMTopLevel, kPMTopLevel, kTicketKeyUserID,
                                 sizeof(saved), kCFStringEncodingUTF8, saved),
              noErr);
    EXPECT_EQ(std::string(saved), std::string(64, 'k'));

    EXPECT_EQ(t.Close(newer), noErr);
    EXPECT_EQ(t.Terminate(newer, noErr), noErr);
    EXPECT_EQ(gContext, nullptr) << "gContext must not keep the freed record";

    // The older dialog lives on: with no live gContext its fields take the tighter limit, so a field
    // holding more takes only editing keys, and deleting still works.
    platform::driver::pressKey(olderField, 0x08);
    platform::driver::typeText(olderField, "zz");
    EXPECT_EQ(platform::driver::readControl(olderField).text, std::string(63, 'k'));
    EXPECT_EQ(t.Sync(older, tallydexDialog.session, true), noErr);
    EXPECT_EQ(t.Close(older), noErr);
    EXPECT_EQ(t.Terminate(older, noErr), noErr);
  }
  EXPECT_EQ(leftBehind(), kBalanced);
}

}  // namespace
