// Conformance of clicks: value changes by kind, the control-hit event and the command that follows it.
#include <gtest/gtest.h>

#include "HIToolbox/toolkit_test_support.h"

using namespace toolkit_testing;
using platform::driver::click;

namespace {

// Shared between a test and the handlers: the test sets the two results before clicking, the
// handlers return them and record the rest. By default neither handler claims its event, so a hit
// can go on to a command. The value starts at -1, which no test expects, so a hit that never came
// cannot look like a value of 0.
struct HitLog {
  std::vector<std::string> events;
  ControlRef directObject = nullptr;
  SInt32 valueDuringHit = -1;
  UInt32 command = 0;
  OSStatus hitResult = eventNotHandledErr;
  OSStatus commandResult = eventNotHandledErr;
  GrafPtr portDuringHit = nullptr;
};

// Value and port are read while the event is being handled, so tests can tell what was already in
// place at the hit from what changed afterwards.
OSStatus onHit(EventHandlerCallRef, EventRef event, void* userData) {
  HitLog* log = static_cast<HitLog*>(userData);
  log->events.push_back("hit");
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof log->directObject, nullptr,
                    &log->directObject);
  log->valueDuringHit = GetControl32BitValue(log->directObject);
  GetPort(&log->portDuringHit);
  return log->hitResult;
}

// A command event's direct object is an HICommand record, not a control, so the ID is taken out of
// that record.
OSStatus onCommand(EventHandlerCallRef, EventRef event, void* userData) {
  HitLog* log = static_cast<HitLog*>(userData);
  log->events.push_back("command");
  HICommand command = {};
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
  log->command = command.commandID;
  return log->commandResult;
}

class Clicks : public ::testing::Test {
 protected:
  // Both handlers sit on the window, so one installation serves whichever controls a test adds
  // later. They keep the address of log, so tests reset it by assigning a new HitLog to the same
  // object.
  void SetUp() override {
    EventTypeSpec hit = {kEventClassControl, kEventControlHit};
    EventTypeSpec command = {kEventClassCommand, kEventCommandProcess};
    InstallEventHandler(GetWindowEventTarget(window.get()), NewEventHandlerUPP(onHit), 1, &hit, &log, nullptr);
    InstallEventHandler(GetWindowEventTarget(window.get()), NewEventHandlerUPP(onCommand), 1, &command, &log, nullptr);
  }
  TestWindow window;
  HitLog log;
};

TEST_F(Clicks, ValueChangesByKindBeforeTheHit) {
  struct Case {
    OSType kind;
    SInt32 before;
    SInt32 after;
  };
  // A check box flips both ways, while a radio button goes from 0 to 1 but stays at 1 when clicked
  // again. Push buttons and popups keep their value.
  const Case cases[] = {
      {kControlKindCheckBox, 0, 1},    {kControlKindCheckBox, 1, 0},   {kControlKindRadioButton, 0, 1},
      {kControlKindRadioButton, 1, 1}, {kControlKindPushButton, 0, 0}, {kControlKindPopupButton, 2, 2},
  };
  for (const Case& c : cases) {
    ControlRef control = makeControl(window.get(), c.kind);
    SetControl32BitValue(control, c.before);
    // Clears the previous case's record, so an old value or control cannot satisfy this case's
    // checks.
    log = HitLog();
    click(control);
    EXPECT_EQ(GetControl32BitValue(control), c.after) << c.kind << " from " << c.before;
    // The handler must already see the new value: a check box clicked at 0 reads 1 during the hit.
    EXPECT_EQ(log.valueDuringHit, c.after) << c.kind;
    EXPECT_EQ(log.directObject, control);
  }
}

TEST_F(Clicks, CheckBoxWithoutAutoToggleKeepsItsValue) {
  Rect bounds = {10, 10, 30, 100};
  ControlRef box = nullptr;
  // The false argument turns automatic toggling off. The hit still goes out, but changing the
  // value is left to whoever handles it.
  CreateCheckBoxControl(window.get(), &bounds, CFSTR("Manual"), 0, false, &box);
  click(box);
  EXPECT_EQ(GetControlValue(box), 0);
  EXPECT_EQ(log.events, (std::vector<std::string>{"hit"}));
}

TEST_F(Clicks, CommandGoesOutOnlyWhenTheHitWasNotHandled) {
  struct Case {
    OSStatus hitResult;
    UInt32 command;
    std::vector<std::string> events;
    OSStatus clickResult;
  };
  // An unclaimed hit leads to the command, whose result 5 becomes the click's result. A hit
  // answered with noErr ends there, and a command ID of 0 means there is nothing to send, so the
  // hit's own result comes back.
  const Case cases[] = {
      {eventNotHandledErr, 'help', {"hit", "command"}, 5},
      {noErr, 'help', {"hit"}, noErr},
      {eventNotHandledErr, 0, {"hit"}, eventNotHandledErr},
  };
  for (const Case& c : cases) {
    ControlRef button = makeControl(window.get(), kControlKindPushButton);
    SetControlCommandID(button, c.command);
    log = HitLog();
    log.hitResult = c.hitResult;
    // A value unlike noErr and eventNotHandledErr, so the click's result shows which handler it
    // came from.
    log.commandResult = 5;
    EXPECT_EQ(click(button), c.clickResult);
    EXPECT_EQ(log.events, c.events);
    // The ID is recorded only if the command handler ran, so it is checked only in the case that
    // expects both events.
    if (c.events.size() == 2) {
      EXPECT_EQ(log.command, c.command);
    }
  }
}

TEST_F(Clicks, HelpButtonSendsItsCommand) {
  // The test assigns no command ID, yet the click is expected to send 'help'.
  ControlRef help = makeControl(window.get(), kControlKindHelpButton);
  EXPECT_EQ(click(help), eventNotHandledErr);
  EXPECT_EQ(log.events, (std::vector<std::string>{"hit", "command"}));
  EXPECT_EQ(log.command, static_cast<UInt32>('help'));
}

TEST_F(Clicks, HiddenOrDisabledControlsTakeNoClick) {
  enum class Blocked { HiddenItself, InAHiddenPane, DisabledItself, InADisabledPane };
  struct Case {
    const char* what;
    Blocked how;
  };
  const Case cases[] = {
      {"hidden", Blocked::HiddenItself},
      {"in a hidden pane", Blocked::InAHiddenPane},
      {"disabled", Blocked::DisabledItself},
      {"in a disabled pane", Blocked::InADisabledPane},
  };
  for (const Case& c : cases) {
    ControlRef pane = makeControl(window.get(), kControlKindUserPane);
    ControlRef box = makeControl(window.get(), kControlKindCheckBox);
    EmbedControl(box, pane);
    // With a command set, an empty log proves that both events were held back, not just that there
    // was no command to send.
    SetControlCommandID(box, 'mask');
    switch (c.how) {
      case Blocked::HiddenItself:
        HideControl(box);
        break;
      case Blocked::InAHiddenPane:
        HideControl(pane);
        break;
      case Blocked::DisabledItself:
        DisableControl(box);
        break;
      // The check box itself stays enabled here; the pane around it is enough to block the click,
      // as with the hidden pane.
      case Blocked::InADisabledPane:
        DisableControl(pane);
        break;
    }
    log = HitLog();
    EXPECT_EQ(click(box), platform::driver::controlNotReachable) << c.what;
    EXPECT_EQ(GetControlValue(box), 0) << c.what;
    EXPECT_TRUE(log.events.empty()) << c.what << ": neither the hit nor the command went out";
    // Disposing of the pane also disposes of the check box embedded in it, so the next case starts
    // with a new pair.
    DisposeControl(pane);
  }
  EXPECT_EQ(click(nullptr), errUnknownControl);
}

TEST_F(Clicks, ChoosingAPopupItemSetsItThenSendsTheHit) {
  ControlRef popup = makeControl(window.get(), kControlKindPopupButton);
  // Items count from 1, and the new value is set before the hit is sent, so the handler reads 3.
  EXPECT_EQ(platform::driver::chooseItem(popup, 3), eventNotHandledErr);
  EXPECT_EQ(GetControlValue(popup), 3);
  EXPECT_EQ(log.valueDuringHit, 3);
  log = HitLog();
  // This popup ends at item 3, so 4 and 0 are both out of range. A refused choice changes no value
  // and sends no event.
  EXPECT_EQ(platform::driver::chooseItem(popup, 4), paramErr);
  EXPECT_EQ(platform::driver::chooseItem(popup, 0), paramErr);
  EXPECT_EQ(GetControlValue(popup), 3);
  EXPECT_TRUE(log.events.empty());
}

TEST_F(Clicks, ActionsDispatchWithTheWindowsPortAndPutTheOldOneBack) {
  TestWindow other("Other");
  // The other window's port is made current first, so finding the clicked window's port during the
  // hit proves that the dispatch switched it.
  SetPort(GetWindowPort(other.get()));
  ControlRef button = makeControl(window.get(), kControlKindPushButton);
  click(button);
  EXPECT_EQ(log.portDuringHit, GetWindowPort(window.get()));
  GrafPtr after = nullptr;
  GetPort(&after);
  EXPECT_EQ(after, GetWindowPort(other.get()));
  // Leaves no current port behind, since the one set above belongs to a window that goes out of
  // scope here.
  SetPort(nullptr);
}

// Destroys the window, and the clicked control with it, while the click is still in progress. Not
// claiming the hit makes the click carry on towards the command step with both already gone.
OSStatus disposeOwnWindow(EventHandlerCallRef, EventRef event, void*) {
  ControlRef control = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
  DisposeWindow(GetControlOwner(control));
  return eventNotHandledErr;
}

TEST(ClickFlow, HitHandlerMayDisposeOfTheWindow) {
  // A plain window reference instead of a TestWindow, because the handler is the one that disposes
  // of it.
  WindowRef window = platform::driver::makeWindow("Doomed", Rect{0, 0, 100, 100});
  ControlRef button = makeControl(window, kControlKindPushButton);
  // With a command set, the click still has a step left to take after the window has gone.
  SetControlCommandID(button, 'ok  ');
  EventTypeSpec hit = {kEventClassControl, kEventControlHit};
  InstallEventHandler(GetControlEventTarget(button), NewEventHandlerUPP(disposeOwnWindow), 1, &hit, nullptr, nullptr);
  EXPECT_EQ(click(button), eventNotHandledErr);
  // The old reference may still be asked about: a control that went with its window reports no
  // owner.
  EXPECT_EQ(GetControlOwner(button), nullptr);
}

TEST(Commands, SendCommandReachesTheWindowsHandlers) {
  TestWindow window;
  HitLog log;
  log.commandResult = noErr;
  EventTypeSpec command = {kEventClassCommand, kEventCommandProcess};
  InstallEventHandler(GetWindowEventTarget(window.get()), NewEventHandlerUPP(onCommand), 1, &command, &log, nullptr);
  // Sends the command straight to the window, with no control or hit before it, and gives back the
  // handler's result. A null window is reported as an error.
  EXPECT_EQ(platform::driver::sendCommand(window.get(), 'Ohlp'), noErr);
  EXPECT_EQ(log.command, static_cast<UInt32>('Ohlp'));
  EXPECT_EQ(platform::driver::sendCommand(nullptr, 'Ohlp'), errInvalidWindowRef);
}

}  // namespace
