// Conformance of the application-modal loop and of standard alerts.
#include <gtest/gtest.h>

#include "HIToolbox/toolkit_test_support.h"
#include "driver/feedback.h"
#include "driver/ledger.h"

using namespace toolkit_testing;

namespace {

// A modal window with OK and Cancel, whose handler quits the loop on either, as a prompt does.
class ModalWindow : public ::testing::Test {
 protected:
  // The window is hidden again so that a test can tell that the loop itself shows it. The handler
  // sits on the window's target, so one handler hears the hits of both buttons.
  void SetUp() override {
    ok = makeControl(window.get(), kControlKindPushButton, Rect{100, 200, 120, 280});
    cancel = makeControl(window.get(), kControlKindPushButton, Rect{100, 110, 120, 190});
    SetWindowDefaultButton(window.get(), ok);
    SetWindowCancelButton(window.get(), cancel);
    HideWindow(window.get());
    EventTypeSpec hit = {kEventClassControl, kEventControlHit};
    InstallEventHandler(GetWindowEventTarget(window.get()), NewEventHandlerUPP(quitOnButtons), 1, &hit, this, nullptr);
  }
  // The provider and observer outlast a test, and the tests' lambdas capture locals by reference.
  // Left in place, they would be called with dead locals, and the test that needs no provider
  // would find one.
  void TearDown() override {
    platform::driver::setModalInputProvider(nullptr);
    platform::driver::setModalObserver(nullptr);
  }
  // Quitting only sets a flag on the window, which the loop reads at its next turn, so the rest of
  // the click still runs. Returning eventNotHandledErr lets the hit go on as if nobody had taken
  // it.
  static OSStatus quitOnButtons(EventHandlerCallRef, EventRef event, void* userData) {
    ModalWindow* self = static_cast<ModalWindow*>(userData);
    ControlRef control = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control);
    if (control == self->ok || control == self->cancel) {
      self->hits.push_back(control == self->ok ? "ok" : "cancel");
      if (self->quits) QuitAppModalLoopForWindow(self->window.get());
    }
    return eventNotHandledErr;
  }

  TestWindow window{"Prompt"};
  ControlRef ok = nullptr;
  ControlRef cancel = nullptr;
  // When false, a hit is recorded but the loop is not told to quit.
  bool quits = true;
  std::vector<std::string> hits;
};

TEST_F(ModalWindow, LoopRunsTheInputUntilQuit) {
  int actions = 0;
  std::vector<WindowRef> observed;
  platform::driver::setModalObserver([&](WindowRef w) { observed.push_back(w); });
  platform::driver::setModalInputProvider([&](WindowRef modal) {
    EXPECT_EQ(modal, window.get());
    EXPECT_EQ(platform::driver::frontWindow(), window.get());
    // The provider returns true even on the third call, when it clicks OK. The loop checks for the
    // quit before it asks for more input, so actions stops at 3.
    if (++actions == 3) platform::driver::click(ok);
    return true;
  });
  EXPECT_EQ(RunAppModalLoopForWindow(window.get()), noErr);
  EXPECT_EQ(actions, 3);
  EXPECT_EQ(hits, (std::vector<std::string>{"ok"}));
  // The observer is called once per run, after the window is shown and before the first input.
  EXPECT_EQ(observed, (std::vector<WindowRef>{window.get()}));
  EXPECT_TRUE(IsWindowVisible(window.get()));
}

TEST_F(ModalWindow, InputRunningOutPressesTheCancelButton) {
  int asked = 0;
  platform::driver::setModalInputProvider([&](WindowRef) {
    ++asked;
    return false;
  });
  EXPECT_EQ(RunAppModalLoopForWindow(window.get()), noErr);
  EXPECT_EQ(hits, (std::vector<std::string>{"cancel"}));
  // After the first false the loop presses cancel and does not ask the provider again; the quit
  // from that press gives noErr.
  EXPECT_EQ(asked, 1);
}

TEST_F(ModalWindow, NoProviderAtAllPressesTheCancelButton) {
  EXPECT_EQ(RunAppModalLoopForWindow(window.get()), noErr);
  EXPECT_EQ(hits, (std::vector<std::string>{"cancel"}));
}

TEST_F(ModalWindow, LoopThatCannotEndReturnsAnErrorInsteadOfHanging) {
  struct Case {
    const char* what;
    bool quits;
    bool withCancel;
    bool disableCancel;
  };
  const Case cases[] = {
      {"cancel does not quit", false, true, false},
      {"no cancel button", true, false, false},
      {"a disabled cancel button", true, true, true},
  };
  for (const Case& c : cases) {
    quits = c.quits;
    hits.clear();
    // The cases share one window, so each first undoes what the last one did to the cancel button.
    EnableControl(cancel);
    SetWindowCancelButton(window.get(), c.withCancel ? cancel : nullptr);
    if (c.disableCancel) DisableControl(cancel);
    EXPECT_EQ(RunAppModalLoopForWindow(window.get()), eventLoopTimedOutErr) << c.what;
    // Only the first case gets as far as a click: it records one hit, and the next turn gives up.
    // The other two give up before clicking, so they record none.
    EXPECT_EQ(hits.size(), c.withCancel && !c.disableCancel ? 1u : 0u) << c.what;
  }
}

TEST_F(ModalWindow, QuitOutsideTheLoopIsAnError) {
  EXPECT_EQ(QuitAppModalLoopForWindow(window.get()), paramErr);
  EXPECT_EQ(QuitAppModalLoopForWindow(nullptr), errInvalidWindowRef);
  EXPECT_EQ(RunAppModalLoopForWindow(nullptr), errInvalidWindowRef);
  // The refused quit is not kept for a later loop: the loop still runs its input.
  int actions = 0;
  platform::driver::setModalInputProvider([&](WindowRef) {
    ++actions;
    return false;
  });
  RunAppModalLoopForWindow(window.get());
  // One call shows that the loop reached its input; a leftover quit would have ended it with
  // actions at 0.
  EXPECT_EQ(actions, 1);
}

TEST(StandardAlerts, RunningAnAlertShowsItsMessageAndDisposesOfIt) {
  // Empties the feedback log, so that the single entry expected below can only come from this
  // alert.
  platform::driver::takeFeedback();
  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  DialogRef alert = nullptr;
  ASSERT_EQ(CreateStandardAlert(kAlertStopAlert, CFSTR("Printing was cancelled"), nullptr, nullptr, &alert), noErr);
  EXPECT_EQ(platform::driver::readLedger().counts["Alert"] - before.counts["Alert"], 1);
  DialogItemIndex item = 0;
  EXPECT_EQ(RunStandardAlert(alert, nullptr, &item), noErr);
  // No parameters were passed at creation, so the default item stays the OK button.
  EXPECT_EQ(item, kAlertStdAlertOKButton);

  std::vector<platform::driver::UserFeedback> shown = platform::driver::takeFeedback();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, platform::driver::UserFeedback::Kind::Alert);
  EXPECT_EQ(shown[0].message, "Printing was cancelled");
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
  // The handle is looked up in the registry before anything is read through it, so a disposed
  // alert gives paramErr.
  EXPECT_EQ(RunStandardAlert(alert, nullptr, &item), paramErr);  // gone already
}

TEST(StandardAlerts, BadArgumentsAreErrors) {
  DialogRef alert = nullptr;
  EXPECT_EQ(CreateStandardAlert(kAlertStopAlert, nullptr, nullptr, nullptr, &alert), paramErr);
  EXPECT_EQ(CreateStandardAlert(kAlertStopAlert, CFSTR("x"), nullptr, nullptr, nullptr), paramErr);
  EXPECT_EQ(RunStandardAlert(nullptr, nullptr, nullptr), paramErr);
  // The failed creations returned before writing to the out parameter.
  EXPECT_EQ(alert, nullptr);
}

}  // namespace
