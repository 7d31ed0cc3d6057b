// The prompt window's handler on its own: a prompt window made from the bundle's nib with the handler
// installed, driven by clicks, choices, keys and commands.
#include "prompt/input_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "driver/feedback.h"
#include "driver/toolkit.h"
#include "prompt/key_filter.h"
#include "testing/dialog_fixture.h"

namespace {

using platform::driver::UserFeedback;
using ::testing::IsEmpty;

// This key only moves the caret, so its release makes the handler look at the fields again without
// changing what they hold.
const SInt16 kRightArrow = 0x1D;
const SInt16 kBackspace = 0x08;

// Each test gets its own context, window and installed handler. Mode and mask flags must be set in
// the context before openWindow, which picks the nib window and builds the masked fields from
// them; accountType may change later, as the handler reads it at each event.
class InputEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedContext_ = gContext;
    savedMaxChars_ = gMaxChars;
    context = AccountingContext{};
    context.bundle = accounting_testing::accountingBundle();
    // With this mode and type, OK needs the user ID alone. Tests that want the account ID asked
    // for change one of the two.
    context.accountingMode = kAccountingTallydex;
    context.accountType = 1;
    // The global points into the fixture, so TearDown has to put the saved pointer back before the
    // fixture is destroyed.
    gContext = &context;
    gMaxChars = 12;
    // Drops feedback left by earlier tests, so that the help tests count only what they caused
    // themselves.
    platform::driver::takeFeedback();
  }
  void TearDown() override {
    closeWindow();
    // The providers that tests set are lambdas holding references to the test's locals, which are
    // gone by now.
    platform::driver::setModalInputProvider(nullptr);
    gContext = savedContext_;
    gMaxChars = savedMaxChars_;
    platform::driver::takeFeedback();
  }

  // The mode's prompt window with the handler on it, and the masked fields in place as the prompt
  // makes them.
  void openWindow() {
    IBNibRef nib = NULL;
    ASSERT_EQ(CreateNibReferenceWithCFBundle(context.bundle, kAccountingNibName, &nib), noErr);
    CFStringRef name =
        context.accountingMode == kAccountingTallydex ? kTallydexPromptWindowName : kExtendedPromptWindowName;
    ASSERT_EQ(CreateWindowFromNib(nib, name, &window), noErr);
    DisposeNibReference(nib);
    // The handler finds its controls through promptWindow, so this has to be set before the first
    // event arrives.
    context.promptWindow = window;
    // These are the three kinds of event that the handler acts on. The count passed to
    // InstallEventHandler must match this list.
    static const EventTypeSpec types[] = {{kEventClassControl, kEventControlHit},
                                          {kEventClassKeyboard, kEventRawKeyUp},
                                          {kEventClassCommand, kEventCommandProcess}};
    ASSERT_EQ(
        InstallEventHandler(GetWindowEventTarget(window), accountingInputEventHandler, 3, types, &context, &handler_),
        noErr);
    // The mask flag also tells the handler which tag to read the field with, so a set flag needs a
    // real password control under the field's number.
    if (context.maskUserID) mask(kPromptUserIDFieldID, kReplacedUserIDFieldID);
    if (context.maskAccountID) mask(kPromptAccountIDFieldID, kReplacedAccountIDFieldID);
    ShowWindow(window);
  }
  // Runs at the end of a loop pass in some tests and again from TearDown; the null window makes
  // the second call do nothing. The handler is removed while its window still exists.
  void closeWindow() {
    if (!window) return;
    RemoveEventHandler(handler_);
    DisposeWindow(window);
    window = nullptr;
    context.promptWindow = nullptr;
  }
  // Swaps a nib field for a password field in the same place. The nib field is first moved to the
  // hidden number, so the public number belongs to one control at a time and a lookup by it finds
  // the password field.
  void mask(SInt32 number, SInt32 hidden) {
    ControlRef nibField = control(number);
    Rect bounds;
    GetControlBounds(nibField, &bounds);
    ControlID hiddenID = {kAccountingControlSignature, hidden};
    SetControlID(nibField, &hiddenID);
    HideControl(nibField);
    ControlRef password = NULL;
    // The first flag makes this a password field, the second leaves inline input off.
    CreateEditTextControl(window, &bounds, CFSTR(""), true, false, NULL, &password);
    ControlID id = {kAccountingControlSignature, number};
    SetControlID(password, &id);
  }

  // Tests use the nib's literal numbers: 501 is the user ID field, 502 and 503 the account ID's
  // label and field, 505 the account type popup, 1000 OK, 1001 Cancel and 1002 the help button.
  ControlRef control(SInt32 number) { return accounting_testing::accountingControl(window, number); }
  platform::driver::ControlState state(SInt32 number) { return platform::driver::readControl(control(number)); }
  bool enabled(SInt32 number) { return state(number).enabled; }

  AccountingContext context;
  WindowRef window = nullptr;

 private:
  AccountingContext* savedContext_ = nullptr;
  SInt32 savedMaxChars_ = 0;
  EventHandlerRef handler_ = nullptr;
};

// Mode and account type decide whether an account ID is required, the mask flags decide how each
// field is read, and okEnabled is the state expected after one key release.
struct OKCase {
  const char* name;
  SInt32 mode;
  SInt32 accountType;
  SInt32 maskUserID;
  SInt32 maskAccountID;
  const char* userText;
  const char* accountText;
  bool okEnabled;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const OKCase& c, std::ostream* os) { *os << c.name; }

class OKButtonTest : public InputEventsTest, public ::testing::WithParamInterface<OKCase> {};

TEST_P(OKButtonTest, KeyReleaseEnablesOKWhenTheRequiredIdentifiersAreThere) {
  const OKCase& c = GetParam();
  context.accountingMode = c.mode;
  context.accountType = c.accountType;
  context.maskUserID = c.maskUserID;
  context.maskAccountID = c.maskAccountID;
  openWindow();
  platform::driver::paste(control(501), c.userText);
  platform::driver::paste(control(503), c.accountText);
  // Start from the opposite state, so that the release has to decide.
  if (c.okEnabled)
    DisableControl(control(1000));
  else
    EnableControl(control(1000));

  // The release comes from the user ID field, yet the account ID counts too: the handler reads the
  // required fields whichever one has the focus.
  EXPECT_EQ(platform::driver::pressKey(control(501), kRightArrow), noErr);
  EXPECT_EQ(enabled(1000), c.okEnabled);
}

// Extended mode asks for the account ID even with type 1, Tallydex only with types 2 and 3. So "u"
// alone, a length of 1 and 0, enables OK for Tallydex type 1 but leaves it disabled for Tallydex
// type 2 and for Extended.
INSTANTIATE_TEST_SUITE_P(
    Cases, OKButtonTest,
    ::testing::Values(OKCase{"ExtendedUserOnly", kAccountingExtended, 1, 0, 0, "u", "", false},
                      OKCase{"ExtendedAccountOnly", kAccountingExtended, 1, 0, 0, "", "a", false},
                      OKCase{"ExtendedBoth", kAccountingExtended, 1, 0, 0, "u", "a", true},
                      OKCase{"ExtendedType3Both", kAccountingExtended, 3, 0, 0, "u", "a", true},
                      OKCase{"TallydexType1User", kAccountingTallydex, 1, 0, 0, "u", "", true},
                      OKCase{"TallydexType1Nothing", kAccountingTallydex, 1, 0, 0, "", "a", false},
                      OKCase{"TallydexType2UserOnly", kAccountingTallydex, 2, 0, 0, "u", "", false},
                      OKCase{"TallydexType2Both", kAccountingTallydex, 2, 0, 0, "u", "a", true},
                      OKCase{"TallydexType3UserOnly", kAccountingTallydex, 3, 0, 0, "u", "", false},
                      OKCase{"TallydexType3Both", kAccountingTallydex, 3, 0, 0, "u", "a", true},
                      // Masked fields are read through their clear text, the others through 'text'.
                      OKCase{"UserMasked", kAccountingExtended, 1, 1, 0, "u", "a", true},
                      OKCase{"AccountMasked", kAccountingExtended, 1, 0, 1, "u", "a", true},
                      OKCase{"BothMasked", kAccountingExtended, 1, 1, 1, "u", "a", true},
                      OKCase{"BothMaskedAccountEmpty", kAccountingExtended, 1, 1, 1, "u", "", false},
                      OKCase{"TallydexType2AccountMasked", kAccountingTallydex, 2, 0, 1, "u", "a", true}),
    [](const ::testing::TestParamInfo<OKCase>& info) { return std::string(info.param.name); });

// Extended mode needs both identifiers, so OK goes on only when both lengths are above 0 and off
// again as soon as a backspace takes either one back to 0.
TEST_F(InputEventsTest, ExtendedOKFollowsEachKeyRelease) {
  context.accountingMode = kAccountingExtended;
  openWindow();
  DisableControl(control(1000));
  platform::driver::typeText(control(501), "u");
  EXPECT_FALSE(enabled(1000));
  platform::driver::typeText(control(503), "a");
  EXPECT_TRUE(enabled(1000));
  platform::driver::pressKey(control(503), kBackspace);
  EXPECT_FALSE(enabled(1000));
  platform::driver::typeText(control(503), "b");
  EXPECT_TRUE(enabled(1000));
  platform::driver::pressKey(control(501), kBackspace);
  EXPECT_FALSE(enabled(1000));
}

// The release of a key that the key filter turned away counts as much as any other.
TEST_F(InputEventsTest, RefusedKeyReleaseStillRecomputesOK) {
  openWindow();
  // SetControlData takes the address of the value, so the filter pointer needs a variable of its
  // own.
  ControlKeyFilterUPP filter = accountKeyFilter;
  SetControlData(control(501), kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(filter), &filter);
  DisableControl(control(1000));
  platform::driver::paste(control(501), "user");
  // The filter refuses the character and the text stays at four characters. The release still
  // reaches the handler, which finds a user ID and enables OK.
  platform::driver::pressKey(control(501), '?');
  EXPECT_EQ(state(501).text, "user");
  EXPECT_TRUE(enabled(1000));
}

TEST_F(InputEventsTest, TallydexType1FirstCharacterEnablesOK) {
  openWindow();
  DisableControl(control(1000));
  platform::driver::typeText(control(501), "x");
  EXPECT_TRUE(enabled(1000));
}

TEST_F(InputEventsTest, ChoosingType2AsksForTheAccountID) {
  openWindow();
  // Label and field start disabled, so that finding them enabled later is the popup's doing.
  DisableControl(control(502));
  DisableControl(control(503));
  platform::driver::typeText(control(501), "user");
  ASSERT_TRUE(enabled(1000));

  EXPECT_EQ(platform::driver::chooseItem(control(505), 2), eventNotHandledErr);
  EXPECT_TRUE(enabled(502));
  EXPECT_TRUE(enabled(503));
  // The user ID is already typed, but choosing a type that needs an account ID turns OK off
  // without reading either field.
  EXPECT_FALSE(enabled(1000));
  EXPECT_EQ(context.accountType, 2);

  platform::driver::typeText(control(503), "acct");
  EXPECT_TRUE(enabled(1000));

  // Both fields are still filled here, and OK goes off all the same.
  platform::driver::chooseItem(control(505), 3);
  EXPECT_EQ(context.accountType, 3);
  EXPECT_FALSE(enabled(1000)) << "types 2 and 3 wait for the next key release";
}

// The parameter is maskAccountID. It selects the tag through which the handler empties the field,
// password or plain, so both ways are tried.
class ChooseType1Test : public InputEventsTest, public ::testing::WithParamInterface<SInt32> {};

TEST_P(ChooseType1Test, EmptiesAndDisablesTheAccountIDAndEnablesOK) {
  context.maskAccountID = GetParam();
  context.accountType = 2;
  openWindow();
  // Setting accountType alone touches no control. Choosing the item runs the handler, which
  // enables the account ID field for typing.
  platform::driver::chooseItem(control(505), 2);
  platform::driver::typeText(control(503), "acct");
  ASSERT_EQ(state(503).text.size(), 4u);

  // No user ID was typed, so OK is enabled by the choice itself and not by a look at the fields.
  platform::driver::chooseItem(control(505), 1);
  EXPECT_EQ(state(503).text, "");
  EXPECT_FALSE(enabled(503));
  EXPECT_FALSE(enabled(502));
  EXPECT_TRUE(enabled(1000)) << "even with the user ID empty";
  EXPECT_EQ(context.accountType, 1);
}

INSTANTIATE_TEST_SUITE_P(Masks, ChooseType1Test, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<SInt32>& info) {
                           return std::string(info.param ? "Masked" : "Plain");
                         });

// OK and Cancel each end the loop after recording which of them did; the hit still goes on.
TEST_F(InputEventsTest, OKAndCancelEndTheModalLoop) {
  struct Case {
    SInt32 button;
    Boolean cancelled;
  };
  for (Case c : {Case{1000, false}, Case{1001, true}}) {
    SCOPED_TRACE(c.button);
    openWindow();
    EnableControl(control(1000));
    // Starts from the opposite value, so the handler has to write the flag for the check to pass.
    context.cancelled = !c.cancelled;
    int calls = 0;
    OSStatus hit = 0;
    // Returning true tells the loop that input was given, false that there is none left. A second
    // call would mean the hit had not ended the loop.
    platform::driver::setModalInputProvider([&](WindowRef modal) {
      calls++;
      if (calls > 1) return false;
      hit = platform::driver::click(accounting_testing::accountingControl(modal, c.button));
      return true;
    });
    EXPECT_EQ(RunAppModalLoopForWindow(window), noErr);
    EXPECT_EQ(calls, 1) << "the loop ends on the hit itself";
    EXPECT_EQ(hit, eventNotHandledErr);
    EXPECT_EQ(context.cancelled, c.cancelled);
    closeWindow();
  }
}

// Hits that are not OK, Cancel or the popup change nothing: the fields, and a button of another signature
// under OK's number.
TEST_F(InputEventsTest, OtherHitsChangeNothing) {
  openWindow();
  // A Rect is top, left, bottom, right, so this button is 20 high and 50 wide.
  Rect bounds = {10, 10, 30, 60};
  ControlRef stranger = NULL;
  CreatePushButtonControl(window, &bounds, CFSTR("Other"), &stranger);
  // It shares OK's number but not its signature, which controlHit compares before it looks at the
  // number.
  ControlID strangerID = {'othr', kPromptOKButtonID};
  SetControlID(stranger, &strangerID);
  context.cancelled = 7;
  context.accountType = 2;
  EnableControl(control(503));

  int calls = 0;
  // Three hits are given, and the fourth call returns false because 4 is above 3. Reaching a count
  // of 4 shows that none of the three hits ended the loop.
  platform::driver::setModalInputProvider([&](WindowRef modal) {
    calls++;
    if (calls == 1) {
      EXPECT_EQ(platform::driver::click(stranger), eventNotHandledErr);
    } else if (calls == 2) {
      EXPECT_EQ(platform::driver::click(accounting_testing::accountingControl(modal, 501)), eventNotHandledErr);
    } else if (calls == 3) {
      EXPECT_EQ(platform::driver::click(accounting_testing::accountingControl(modal, 503)), eventNotHandledErr);
    }
    return calls <= 3;
  });
  // Out of input, the loop presses Cancel itself.
  RunAppModalLoopForWindow(window);
  EXPECT_EQ(calls, 4);
  EXPECT_TRUE(context.cancelled);
  EXPECT_EQ(context.accountType, 2);
  EXPECT_TRUE(enabled(503));
}

struct CommandCase {
  const char* name;
  UInt32 command;
  bool withHelpBundle;
  OSStatus result;
  size_t helpShown;
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTest : public InputEventsTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTest, HelpCommandOpensTheAccountingPageOthersPassOn) {
  const CommandCase& c = GetParam();
  accounting_testing::PrintDialog dialog;
  // The handler passes the bundle on as it is, so without one DisplayHelp's error becomes the
  // result of the command.
  context.helpBundle = c.withHelpBundle ? dialog.helpBundle : NULL;
  openWindow();
  EXPECT_EQ(platform::driver::sendCommand(window, c.command), c.result);
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  // The count has to be fatal, since shown[0] is read next.
  ASSERT_EQ(shown.size(), c.helpShown);
  if (c.helpShown) {
    EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Help);
    EXPECT_EQ(shown[0].message, "Mac_topics/m_Accounting.htm");
  }
}

// The panel's own help command is a different one and passes on. So does the OK command: this
// handler ends the loop on the control hit, not on a command.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandTest,
    ::testing::Values(CommandCase{"Help", kPromptHelpCommand, true, noErr, 1},
                      CommandCase{"HelpWithoutHelpBundle", kPromptHelpCommand, false, kAccountingNoHelpBookErr, 0},
                      CommandCase{"PanelHelpCommand", kAccountingHelpCommand, true, eventNotHandledErr, 0},
                      CommandCase{"OK", kHICommandOK, true, eventNotHandledErr, 0}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// The hit on the button falls to the default branch and passes on; the command that the button
// then sends is what opens help, and its noErr is what the click returns.
TEST_F(InputEventsTest, HelpButtonSendsTheHelpCommand) {
  accounting_testing::PrintDialog dialog;
  context.helpBundle = dialog.helpBundle;
  openWindow();
  EXPECT_EQ(platform::driver::click(control(1002)), noErr);
  std::vector<UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, UserFeedback::Kind::Help);
}

// Events the handler is given without what it reads, or that it does not handle, pass on untouched.
TEST_F(InputEventsTest, MalformedAndOtherEventsPassOn) {
  openWindow();
  // No user ID is typed, so a recomputation would turn OK off; finding it still enabled shows that
  // none took place.
  EnableControl(control(1000));
  struct Case {
    UInt32 eventClass;
    UInt32 eventKind;
  };
  for (Case c : {Case{kEventClassControl, kEventControlHit}, Case{kEventClassCommand, kEventCommandProcess},
                 Case{kEventClassKeyboard, kEventRawKeyDown}, Case{kEventClassWindow, kEventWindowDrawContent}}) {
    // The events carry no parameters. The hit is dropped when its control can't be read, and the
    // command stays zeroed, which does not match the help command.
    EventRef event = NULL;
    ASSERT_EQ(CreateEvent(NULL, c.eventClass, c.eventKind, 0, 0, &event), noErr);
    EXPECT_EQ(accountingInputEventHandler(NULL, event, &context), eventNotHandledErr);
    EXPECT_EQ(accountingInputEventHandler(NULL, event, NULL), eventNotHandledErr);
    ReleaseEvent(event);
  }
  EXPECT_TRUE(enabled(1000)) << "only a key release recomputes OK";
  EXPECT_EQ(accountingInputEventHandler(NULL, NULL, &context), eventNotHandledErr);
}

}  // namespace
