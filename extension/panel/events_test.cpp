/*
 * Drives the panel's event handler through a simulated Print dialog and checks what each hit or
 * command returns, stores in the context and shows on the panel. A test calls start, which fills
 * the settings ticket before Prologue and Initialize, then open if the panel has to be on screen.
 * Input mostly goes through the platform driver; the last test calls the handler directly.
 * TearDown closes the context before the dialog goes and then compares the ledger.
 */
#include "panel/events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/feedback.h"
#include "driver/ledger.h"
#include "driver/toolkit.h"
#include "panel/construction.h"
#include "plugin/lifecycle.h"
#include "settings/eligibility.h"
#include "testing/dialog_fixture.h"

namespace {

using accounting_testing::accountingControl;
using accounting_testing::DialogOptions;
using accounting_testing::PrintDialog;
using platform::driver::click;
using platform::driver::readControl;
using platform::driver::takeFeedback;
using platform::driver::UserFeedback;

// What the print-settings ticket holds when the dialog opens.
struct SavedSettings {
  // Tests fill these fields by position, and swapping two of the SInt32 fields would still
  // compile.
  SInt32 mode = kAccountingOff;
  SInt32 promptAtPrint = 0;
  SInt32 accountType = 1;
  std::string userID;
  std::string accountID;
};

// A Print dialog for the Orvan printer with the extension loaded and initialised from the ticket; the
// panel is opened only when a test asks. Closing goes as the printing system does it, and the platform's
// ledger must balance once the dialog is gone.
class PanelEventsTest : public ::testing::Test {
 protected:
  // The bundle is obtained before the snapshot, so what that call leaves allocated belongs to the
  // baseline.
  void SetUp() override {
    accounting_testing::accountingBundle();
    before_ = platform::driver::readLedger();
    takeFeedback();
  }
  // The context goes while its dialog still exists, and the ledger is compared last, so anything
  // still held fails the test. context_ keeps its old value, so a test that calls this itself has
  // to null it.
  void TearDown() override {
    if (context_) {
      Close(context_);
      Terminate(context_, noErr);
    }
    dialog_.reset();
    platform::driver::setModalInputProvider(nullptr);
    takeFeedback();
    EXPECT_EQ(platform::driver::ledgerDifference(before_, platform::driver::readLedger()), std::vector<std::string>{});
  }

  // The ticket is written before Initialize reads it. A failed ASSERT leaves only this function,
  // so the calling test still continues.
  void start(const SavedSettings& saved = SavedSettings(), const DialogOptions& options = DialogOptions()) {
    dialog_ = std::make_unique<PrintDialog>(options);
    PMTicketRef ticket = dialog_->settingsTicket;
    PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyAccountingMode, saved.mode, false);
    PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyPromptAtPrint, saved.promptAtPrint, false);
    PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyAccountType, saved.accountType, false);
    PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyMaskUserID, 0, false);
    PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyMaskAccountID, 0, false);
    PMTicketSetCString(ticket, kTicketClientID, kTicketKeyUserID, saved.userID.c_str(), false);
    PMTicketSetCString(ticket, kTicketClientID, kTicketKeyAccountID, saved.accountID.c_str(), false);

    OSType creator = 0;
    CFStringRef kind = nullptr;
    CFStringRef title = nullptr;
    UInt32 maxH = 0, maxV = 0;
    PMPDEContext made = nullptr;
    ASSERT_EQ(Prologue(&made, &creator, &kind, &title, &maxH, &maxV), noErr);
    // Stored before Initialize runs, so TearDown can still clean up if that fails.
    context_ = static_cast<AccountingContext*>(made);
    PMPDEFlags flags = 0;
    ASSERT_EQ(Initialize(context_, &flags, nullptr, dialog_->userPane, dialog_->session), noErr);
    ASSERT_EQ(context_->accountingMode, saved.mode);
  }
  void open() { ASSERT_EQ(Open(context_), noErr); }

  ControlRef control(SInt32 id) { return accountingControl(dialog_->window, id); }
  std::string text(SInt32 id) { return readControl(control(id)).text; }

  std::unique_ptr<PrintDialog> dialog_;
  AccountingContext* context_ = nullptr;
  platform::driver::LedgerSnapshot before_;
};

bool gaveNotice(const std::vector<UserFeedback>& feedback) {
  for (const UserFeedback& f : feedback)
    if (f.kind == UserFeedback::Kind::Notice) return true;
  return false;
}

// The Print button's hit, with the panel never opened and with it opened: accounting off prints
// unchecked; otherwise the print-time check's result is the hit's result.
TEST_F(PanelEventsTest, APrintHitReturnsTheChecksResultWhenAccountingIsOn) {
  struct Case {
    const char* what;
    SavedSettings saved;
    bool openPanel;
    OSStatus expected;
    bool notice;  // the check told the user that default identifiers are missing
  } cases[] = {
      {"off, panel never opened", {kAccountingOff, 0, 1, "", ""}, false, eventNotHandledErr, false},
      {"off, panel open", {kAccountingOff, 0, 1, "", ""}, true, eventNotHandledErr, false},
      {"Tallydex with defaults, never opened",
       {kAccountingTallydex, 0, 1, "user7", ""},
       false,
       eventNotHandledErr,
       false},
      {"extended with defaults, never opened",
       {kAccountingExtended, 0, 2, "user7", "acct9"},
       false,
       eventNotHandledErr,
       false},
      {"Tallydex without defaults, never opened", {kAccountingTallydex, 0, 1, "", ""}, false, noErr, true},
      {"extended without an account ID, panel open", {kAccountingExtended, 0, 2, "user7", ""}, true, noErr, true},
      {"Tallydex with defaults, panel open", {kAccountingTallydex, 0, 1, "user7", ""}, true, eventNotHandledErr, false},
  };
  // In the extended case with user7 but no account ID, the check gives a notice and returns noErr,
  // so the hit counts as handled and nothing prints. With acct9 present it returns
  // eventNotHandledErr and the hit goes on to print.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.saved);
    if (c.openPanel) open();
    EXPECT_EQ(click(dialog_->printButton), c.expected);
    EXPECT_EQ(gaveNotice(takeFeedback()), c.notice);
    // userID is filled only when the check passes with accounting on: user7 there, empty after a
    // failed check or with accounting off.
    if (c.expected == eventNotHandledErr && c.saved.mode != kAccountingOff) {
      EXPECT_STREQ(context_->userID, c.saved.userID.c_str());
    } else {
      EXPECT_STREQ(context_->userID, "");
    }
    // Cycling the fixture by hand gives each case its own dialog and ledger check. Nulling
    // context_ keeps the framework's own TearDown, after the last case, from closing a context
    // that is already terminated.
    TearDown();
    context_ = nullptr;
    SetUp();
  }
}

// noErr holds the dialog because only eventNotHandledErr lets the hit go on to print. The panel is
// never opened, so the prompt works from what Initialize read.
TEST_F(PanelEventsTest, APrintHitInPromptModeIsHeldWhenThePromptIsCancelled) {
  start({kAccountingTallydex, 1, 1, "", ""});
  platform::driver::setModalInputProvider([](WindowRef) { return false; });  // the user presses Escape
  EXPECT_EQ(click(dialog_->printButton), noErr);
  EXPECT_TRUE(context_->cancelled);
  EXPECT_EQ(context_->promptWindow, nullptr);
}

// Each choice returns eventNotHandledErr although it was stored, because recordPanelHit only notes
// the value. The visible and enabled checks show that the layout ran after the store.
TEST_F(PanelEventsTest, ChoosingTheModeOrTheAccountTypeStoresItAndLaysThePanelOut) {
  start({kAccountingOff, 0, 1, "", ""});
  open();
  ASSERT_TRUE(readControl(control(kOffNoticeID)).visible);

  EXPECT_EQ(platform::driver::chooseItem(control(kModePopupID), kAccountingTallydex), eventNotHandledErr);
  EXPECT_EQ(context_->accountingMode, kAccountingTallydex);
  EXPECT_FALSE(readControl(control(kOffNoticeID)).visible);
  // Tallydex type 1 carries no account ID.
  EXPECT_FALSE(readControl(control(kAccountIDFieldID)).enabled);

  EXPECT_EQ(platform::driver::chooseItem(control(kAccountTypePopupID), 2), eventNotHandledErr);
  EXPECT_EQ(context_->accountType, 2);
  EXPECT_TRUE(readControl(control(kAccountIDFieldID)).enabled);

  EXPECT_EQ(platform::driver::chooseItem(control(kModePopupID), kAccountingOff), eventNotHandledErr);
  EXPECT_EQ(context_->accountingMode, kAccountingOff);
  EXPECT_TRUE(readControl(control(kOffNoticeID)).visible);
}

// A mask hit stores the value without calling setControls. That lets the 0 stand, since a layout
// in prompt mode would set it back to 1 at once.
TEST_F(PanelEventsTest, TheMasksAreStoredWithoutANewLayout) {
  start({kAccountingExtended, 1, 1, "", ""});
  open();
  // In prompt mode the layout holds both masks on.
  ASSERT_EQ(readControl(control(kMaskUserIDCheckboxID)).value, 1);
  ASSERT_TRUE(readControl(control(kMaskUserIDCheckboxID)).enabled);

  EXPECT_EQ(click(control(kMaskUserIDCheckboxID)), eventNotHandledErr);
  EXPECT_EQ(context_->maskUserID, 0);
  EXPECT_EQ(readControl(control(kMaskUserIDCheckboxID)).value, 0);
  EXPECT_EQ(click(control(kMaskAccountIDCheckboxID)), eventNotHandledErr);
  EXPECT_EQ(context_->maskAccountID, 0);
  EXPECT_EQ(readControl(control(kMaskAccountIDCheckboxID)).value, 0);

  // The next layout, even for the mode that is already chosen, forces them back.
  EXPECT_EQ(platform::driver::chooseItem(control(kModePopupID), kAccountingExtended), eventNotHandledErr);
  // The handler does not compare the new mode with the stored one, so choosing the same mode still
  // runs setControls.
  EXPECT_EQ(context_->maskUserID, 1);
  EXPECT_EQ(readControl(control(kMaskUserIDCheckboxID)).value, 1);
  EXPECT_EQ(context_->maskAccountID, 1);
}

// The handler clears the other radio button itself, so exactly one is on after each click, while
// promptAtPrint goes from 0 to 1 and back.
TEST_F(PanelEventsTest, TheRadioButtonsChooseHowTheIdentifiersAreHad) {
  start({kAccountingExtended, 0, 2, "user7", "acct9"});
  open();
  ASSERT_EQ(text(kUserIDFieldID), "user7");

  EXPECT_EQ(click(control(kPromptRadioID)), eventNotHandledErr);
  EXPECT_EQ(context_->promptAtPrint, 1);
  EXPECT_EQ(readControl(control(kPromptRadioID)).value, 1);
  EXPECT_EQ(readControl(control(kDefaultsRadioID)).value, 0);
  EXPECT_FALSE(readControl(control(kUserIDFieldID)).enabled);

  EXPECT_EQ(click(control(kDefaultsRadioID)), eventNotHandledErr);
  EXPECT_EQ(context_->promptAtPrint, 0);
  EXPECT_EQ(readControl(control(kPromptRadioID)).value, 0);
  EXPECT_EQ(readControl(control(kDefaultsRadioID)).value, 1);
  EXPECT_TRUE(readControl(control(kUserIDFieldID)).enabled);
}

// The ASSERT_NE checks show that pasting changed both fields, so user7 and acct9 can only have
// come back through the hit.
TEST_F(PanelEventsTest, ChoosingTheDefaultsAgainRefillsBothFieldsFromTheStoredDefaults) {
  start({kAccountingExtended, 0, 2, "user7", "acct9"});
  open();
  platform::driver::paste(control(kUserIDFieldID), "typed");
  platform::driver::paste(control(kAccountIDFieldID), "other");
  ASSERT_NE(text(kUserIDFieldID), "user7");
  ASSERT_NE(text(kAccountIDFieldID), "acct9");

  // 300 is chosen already; the hit still puts the stored defaults back.
  EXPECT_EQ(click(control(kDefaultsRadioID)), eventNotHandledErr);
  EXPECT_EQ(text(kUserIDFieldID), "user7");
  EXPECT_EQ(text(kAccountIDFieldID), "acct9");
  EXPECT_EQ(context_->promptAtPrint, 0);
}

TEST_F(PanelEventsTest, HitsOnOtherPanelsControlsPassThroughUntouched) {
  start({kAccountingExtended, 0, 2, "", ""});
  open();
  // A control of another extension inside the panel, numbered like the mode popup.
  ControlRef foreign = nullptr;
  Rect bounds = {300, 30, 318, 200};
  CreateCheckBoxControl(dialog_->window, &bounds, CFSTR("Other"), 0, true, &foreign);
  // Only the signature tells this control from the mode popup. Without that check in
  // handleControlHit, the checkbox's value would be stored as the accounting mode.
  ControlID id = {'OTHR', kModePopupID};
  SetControlID(foreign, &id);
  EmbedControl(foreign, context_->contentPane);

  EXPECT_EQ(click(foreign), eventNotHandledErr);
  EXPECT_EQ(context_->accountingMode, kAccountingExtended);
  EXPECT_EQ(readControl(foreign).value, 1);
}

// handleCommand returns DisplayHelp's status as the event result, so opening the page gives noErr,
// while an unknown command such as 'abcd' is passed on.
TEST_F(PanelEventsTest, TheHelpCommandOpensTheAccountingPageWhileThePanelIsInFront) {
  start({kAccountingTallydex, 0, 1, "", ""});
  open();
  EXPECT_EQ(platform::driver::sendCommand(dialog_->window, kAccountingHelpCommand), noErr);
  std::vector<UserFeedback> feedback = takeFeedback();
  ASSERT_EQ(feedback.size(), 1u);
  EXPECT_EQ(feedback[0].kind, UserFeedback::Kind::Help);
  EXPECT_EQ(feedback[0].header, PrintDialog::kHelpBookName);
  EXPECT_EQ(feedback[0].message, "Mac_topics/m_Accounting.htm");

  // The panel's help button sends the same command.
  EXPECT_EQ(click(control(400)), noErr);
  EXPECT_EQ(takeFeedback().size(), 1u);

  EXPECT_EQ(platform::driver::sendCommand(dialog_->window, 'abcd'), eventNotHandledErr);
  EXPECT_TRUE(takeFeedback().empty());

  // After Close the window no longer answers the help command. TearDown closes the same context
  // again, so Close has to accept a second call.
  ASSERT_EQ(Close(context_), noErr);
  EXPECT_EQ(platform::driver::sendCommand(dialog_->window, kAccountingHelpCommand), eventNotHandledErr);
  EXPECT_TRUE(takeFeedback().empty());
}

TEST_F(PanelEventsTest, TheHelpCommandWithoutAHelpBookIsAParameterError) {
  DialogOptions options;
  options.withHelpBundle = false;
  start({kAccountingTallydex, 0, 1, "", ""}, options);
  open();
  EXPECT_EQ(context_->helpBundle, nullptr);
  EXPECT_EQ(platform::driver::sendCommand(dialog_->window, kAccountingHelpCommand), kAccountingNoHelpBookErr);
}

TEST_F(PanelEventsTest, OtherEventsAndAMissingContextAreLeftToOthers) {
  start({kAccountingTallydex, 0, 1, "", ""});
  open();
  struct Case {
    UInt32 eventClass;
    UInt32 kind;
  } cases[] = {{kEventClassKeyboard, kEventRawKeyUp},
               {kEventClassControl, kEventControlDraw},
               {kEventClassWindow, kEventWindowDrawContent},
               {kEventClassCommand, 2}};
  for (const Case& c : cases) {
    EventRef event = nullptr;
    CreateEvent(nullptr, c.eventClass, c.kind, 0, 0, &event);
    ControlRef popup = control(kModePopupID);
    // Each event carries the mode popup, so only the handler's tests of class and kind keep it
    // from acting. Kind 2 is not kEventCommandProcess.
    SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof(popup), &popup);
    EXPECT_EQ(accountingEventHandler(nullptr, event, context_), eventNotHandledErr);
    ReleaseEvent(event);
  }
  EXPECT_EQ(context_->accountingMode, kAccountingTallydex);

  // A hit whose control cannot be read, and a hit without a context.
  EventRef hit = nullptr;
  // With no direct object, the control stays NULL and handleControlHit stops before it can compare
  // it with the Print button.
  CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &hit);
  EXPECT_EQ(accountingEventHandler(nullptr, hit, context_), eventNotHandledErr);
  ControlRef print = dialog_->printButton;
  // The event now names the Print button, and Tallydex is on, so with a context it would start the
  // print-time check. The null context has to be caught before the handler reads it.
  SetEventParameter(hit, kEventParamDirectObject, typeControlRef, sizeof(print), &print);
  EXPECT_EQ(accountingEventHandler(nullptr, hit, nullptr), eventNotHandledErr);
  EXPECT_EQ(accountingEventHandler(nullptr, nullptr, context_), eventNotHandledErr);
  ReleaseEvent(hit);
}

}  // namespace
