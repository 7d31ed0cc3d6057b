// Conformance of Carbon events: parameters, handler order, propagation and removal.
#include <gtest/gtest.h>

#include <cstring>

#include "HIToolbox/toolkit_test_support.h"
#include "driver/ledger.h"

using namespace toolkit_testing;

namespace {

// Checks the event calls from the outside: recorders and small handlers are installed on windows,
// controls and the application, an event is sent, and the order of the recorded names and the
// returned status show the path it took. An event goes from a control outward through its
// embedders to the window and the application until a handler gives an answer other than
// eventNotHandledErr. Other tests store and read event parameters, and several compare ledger
// snapshots to show that events and handlers are gone once released or once their owner is
// disposed of.
constexpr UInt32 kTestClass = 'test';
constexpr UInt32 kTestKind = 7;

// Returns the answer of the handler that ended the dispatch, or eventNotHandledErr if none did.
// The dispatch holds its own reference to the event while it runs, so this release drops the one
// from CreateEvent.
OSStatus send(EventTargetRef target, UInt32 eventClass = kTestClass, UInt32 eventKind = kTestKind) {
  EventRef event = nullptr;
  CreateEvent(nullptr, eventClass, eventKind, 0, 0, &event);
  OSStatus result = SendEventToEventTarget(event, target);
  ReleaseEvent(event);
  return result;
}

// All three answer not handled, so the dispatch goes through the whole list, which it takes in
// reverse order of installation.
TEST(EventHandlers, HandlerInstalledLastRunsFirst) {
  TestWindow window;
  HandlerLog log;
  Recorder first{&log, "first", eventNotHandledErr};
  Recorder second{&log, "second", eventNotHandledErr};
  Recorder third{&log, "third", eventNotHandledErr};
  installRecorder(GetWindowEventTarget(window.get()), kTestClass, kTestKind, &first);
  installRecorder(GetWindowEventTarget(window.get()), kTestClass, kTestKind, &second);
  installRecorder(GetWindowEventTarget(window.get()), kTestClass, kTestKind, &third);

  EXPECT_EQ(send(GetWindowEventTarget(window.get())), eventNotHandledErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"third", "second", "first"}));
}

// The handlers are installed in another order than the event travels, so the recorded order can
// only come from the embedding: button, inner, outer, window, application.
TEST(EventHandlers, ControlEventTravelsThroughEmbeddersToWindowAndApplication) {
  TestWindow window;
  ControlRef outer = makeControl(window.get(), kControlKindUserPane, Rect{0, 0, 100, 100});
  ControlRef inner = makeControl(window.get(), kControlKindUserPane, Rect{10, 10, 90, 90});
  ControlRef button = makeControl(window.get(), kControlKindPushButton, Rect{20, 20, 40, 80});
  ASSERT_EQ(EmbedControl(inner, outer), noErr);
  ASSERT_EQ(EmbedControl(button, inner), noErr);
  HandlerLog log;
  Recorder onButton{&log, "button", eventNotHandledErr};
  Recorder onInner{&log, "inner", eventNotHandledErr};
  Recorder onOuter{&log, "outer", eventNotHandledErr};
  Recorder onWindow{&log, "window", eventNotHandledErr};
  Recorder onApplication{&log, "application", eventNotHandledErr};
  installRecorder(GetControlEventTarget(outer), kTestClass, kTestKind, &onOuter);
  installRecorder(GetWindowEventTarget(window.get()), kTestClass, kTestKind, &onWindow);
  // The application target outlives this test, unlike the window and its controls. This handler
  // must be removed by hand, or later events would reach a recorder that no longer exists.
  EventHandlerRef app = installRecorder(GetApplicationEventTarget(), kTestClass, kTestKind, &onApplication);
  installRecorder(GetControlEventTarget(inner), kTestClass, kTestKind, &onInner);
  installRecorder(GetControlEventTarget(button), kTestClass, kTestKind, &onButton);

  EXPECT_EQ(send(GetControlEventTarget(button)), eventNotHandledErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"button", "inner", "outer", "window", "application"}));
  RemoveEventHandler(app);
}

// Errors stop an event just as success does; only eventNotHandledErr lets it go on. In the first
// row the expected 0 is the window handler's noErr, reached because the control passed.
TEST(EventHandlers, NotHandledPassesOnAndAnyOtherResultStops) {
  struct Case {
    OSStatus firstResult;
    OSStatus expected;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {eventNotHandledErr, 0, {"control", "window"}},
      {noErr, noErr, {"control"}},
      {paramErr, paramErr, {"control"}},
      {userCanceledErr, userCanceledErr, {"control"}},
  };
  for (const Case& c : cases) {
    TestWindow window;
    ControlRef control = makeControl(window.get(), kControlKindPushButton);
    HandlerLog log;
    Recorder onControl{&log, "control", c.firstResult};
    Recorder onWindow{&log, "window", noErr};
    // The window's handler is installed first but still runs second: installation order matters
    // only among handlers on one target.
    installRecorder(GetWindowEventTarget(window.get()), kTestClass, kTestKind, &onWindow);
    installRecorder(GetControlEventTarget(control), kTestClass, kTestKind, &onControl);

    EXPECT_EQ(send(GetControlEventTarget(control)), c.expected) << c.firstResult;
    EXPECT_EQ(log.calls, c.calls) << c.firstResult;
  }
}

// With no handler along the chain, the dispatch runs off its end and that is the answer the sender
// gets.
TEST(EventHandlers, UnhandledEventGivesTheSenderNotHandled) {
  TestWindow window;
  ControlRef control = makeControl(window.get(), kControlKindPushButton);
  EXPECT_EQ(send(GetControlEventTarget(control)), eventNotHandledErr);
}

// Class and kind must both match. The first event has the right class with another kind, the
// second the right kind with another class. The recorder would answer noErr, so a wrong match
// would show in the result too.
TEST(EventHandlers, HandlerGetsOnlyTheEventTypesItWasInstalledFor) {
  TestWindow window;
  HandlerLog log;
  Recorder recorder{&log, "hit", noErr};
  installRecorder(GetWindowEventTarget(window.get()), kEventClassControl, kEventControlHit, &recorder);

  EXPECT_EQ(send(GetWindowEventTarget(window.get()), kEventClassControl, kEventControlDraw), eventNotHandledErr);
  EXPECT_EQ(send(GetWindowEventTarget(window.get()), kEventClassCommand, kEventControlHit), eventNotHandledErr);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(send(GetWindowEventTarget(window.get()), kEventClassControl, kEventControlHit), noErr);
}

// Keeps what CallNextEventHandler returned apart from the handler's own answer, so the test can
// compare the two.
struct CallNextState {
  HandlerLog* log;
  OSStatus nextResult = 0;
};

// The two log entries bracket whatever runs inside the nested call. It then answers not handled,
// although the nested call may have had another result.
OSStatus callingNext(EventHandlerCallRef call, EventRef event, void* userData) {
  CallNextState* state = static_cast<CallNextState*>(userData);
  state->log->calls.push_back("caller before");
  state->nextResult = CallNextEventHandler(call, event);
  state->log->calls.push_back("caller after");
  return eventNotHandledErr;
}

// The nested call starts from a copy of the dispatch that already stands past the calling handler,
// so that handler does not run again. It also marks the outer dispatch as delegated, which then
// returns the caller's answer without going on to the window a second time.
TEST(EventHandlers, CallNextEventHandlerRunsTheRestOfTheChainOnce) {
  TestWindow window;
  ControlRef control = makeControl(window.get(), kControlKindPushButton);
  HandlerLog log;
  Recorder onWindow{&log, "window", 42};
  installRecorder(GetWindowEventTarget(window.get()), kTestClass, kTestKind, &onWindow);
  CallNextState state{&log};
  EventTypeSpec type = {kTestClass, kTestKind};
  InstallEventHandler(GetControlEventTarget(control), NewEventHandlerUPP(callingNext), 1, &type, &state, nullptr);

  // The caller's own answer (-9874) is the event's answer; the window's handler ran once, inside it.
  EXPECT_EQ(send(GetControlEventTarget(control)), eventNotHandledErr);
  EXPECT_EQ(state.nextResult, 42);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"caller before", "window", "caller after"}));
}

// The call reference is only compared with the addresses of the running dispatches, never read
// through unless it matches, so the address of an int can stand in for a wrong one. The event is
// valid, which leaves the reference as the only cause of the error.
TEST(EventHandlers, CallNextEventHandlerOutsideADispatchIsAnError) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kTestClass, kTestKind, 0, 0, &event);
  int notADispatch = 0;
  EXPECT_EQ(CallNextEventHandler(reinterpret_cast<EventHandlerCallRef>(&notADispatch), event), paramErr);
  EXPECT_EQ(CallNextEventHandler(nullptr, event), paramErr);
  ReleaseEvent(event);
}

// The recorder would answer noErr, so eventNotHandledErr confirms that it did not run. Removal
// takes the reference out of the handler registry, so the second attempt finds nothing and fails
// like a null reference.
TEST(EventHandlers, RemovedHandlerNoLongerRunsAndCannotBeRemovedTwice) {
  TestWindow window;
  HandlerLog log;
  Recorder recorder{&log, "removed", noErr};
  EventHandlerRef ref = installRecorder(GetWindowEventTarget(window.get()), kTestClass, kTestKind, &recorder);
  ASSERT_EQ(RemoveEventHandler(ref), noErr);

  EXPECT_EQ(send(GetWindowEventTarget(window.get())), eventNotHandledErr);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(RemoveEventHandler(ref), paramErr);
  EXPECT_EQ(RemoveEventHandler(nullptr), paramErr);
}

// Carries the reference of the handler to remove, which is known only after that handler has been
// installed.
struct RemovingState {
  EventHandlerRef victim = nullptr;
};

// Must answer not handled: only then does the dispatch go on to the place where the removed
// handler stood.
OSStatus removingHandler(EventHandlerCallRef, EventRef, void* userData) {
  RemoveEventHandler(static_cast<RemovingState*>(userData)->victim);
  return eventNotHandledErr;
}

// The dispatch works from a copy of the target's handler list taken before the first one runs, so
// the victim is still in it when it is removed. The copy keeps the handler's memory, and its
// cleared alive flag makes the dispatch pass it over.
TEST(EventHandlers, HandlerRemovedDuringADispatchIsSkipped) {
  TestWindow window;
  HandlerLog log;
  Recorder victim{&log, "victim", noErr};
  RemovingState state;
  state.victim = installRecorder(GetWindowEventTarget(window.get()), kTestClass, kTestKind, &victim);
  EventTypeSpec type = {kTestClass, kTestKind};
  // Installed after the victim so that it runs before it. In the other order the victim would run
  // first, and its noErr would end the dispatch.
  InstallEventHandler(GetWindowEventTarget(window.get()), NewEventHandlerUPP(removingHandler), 1, &type, &state,
                      nullptr);

  EXPECT_EQ(send(GetWindowEventTarget(window.get())), eventNotHandledErr);
  EXPECT_TRUE(log.calls.empty());
}

// Each call has one bad argument: a null target, an address that is no registered target, a null
// routine, or a count of 1 without a list.
TEST(EventHandlers, BadInstallationsAreErrors) {
  TestWindow window;
  EventTypeSpec type = {kTestClass, kTestKind};
  EventHandlerRef ref = nullptr;
  int invented = 0;
  EXPECT_EQ(InstallEventHandler(nullptr, NewEventHandlerUPP(recordingHandler), 1, &type, nullptr, &ref), paramErr);
  EXPECT_EQ(InstallEventHandler(reinterpret_cast<EventTargetRef>(&invented), NewEventHandlerUPP(recordingHandler), 1,
                                &type, nullptr, &ref),
            paramErr);
  EXPECT_EQ(InstallEventHandler(GetWindowEventTarget(window.get()), nullptr, 1, &type, nullptr, &ref), paramErr);
  EXPECT_EQ(InstallEventHandler(GetWindowEventTarget(window.get()), NewEventHandlerUPP(recordingHandler), 1, nullptr,
                                nullptr, &ref),
            paramErr);
  // The reference is written only on success, so it still has its initial value after four
  // failures.
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(SendEventToEventTarget(nullptr, GetWindowEventTarget(window.get())), paramErr);
  EXPECT_EQ(GetWindowEventTarget(nullptr), nullptr);
  EXPECT_EQ(GetControlEventTarget(nullptr), nullptr);
}

// As in the platform's native builds, a routine pointer is the routine itself: making one allocates
// nothing, disposing of one frees nothing, and the ledger never sees them.
TEST(RoutinePointers, AreTheRoutinesThemselvesAndCostNothing) {
  // Both snapshots of this comparison are taken before the window exists, so its own objects do
  // not enter into it.
  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  EventHandlerUPP handler = NewEventHandlerUPP(recordingHandler);
  ControlKeyFilterUPP filter = NewControlKeyFilterUPP(nullptr);
  EXPECT_EQ(handler, &recordingHandler);
  EXPECT_EQ(filter, nullptr);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());

  // A UPP never disposed of leaves nothing behind; one disposed of still runs for a handler holding it.
  TestWindow window;
  HandlerLog log;
  Recorder recorder{&log, "after dispose", noErr};
  EventTypeSpec type = {kTestClass, kTestKind};
  InstallEventHandler(GetWindowEventTarget(window.get()), handler, 1, &type, &recorder, nullptr);
  // The installed handler holds the routine pointer itself, so disposing of the UPP before the
  // event is sent changes nothing for it.
  DisposeEventHandlerUPP(handler);
  DisposeControlKeyFilterUPP(filter);
  EXPECT_EQ(send(GetWindowEventTarget(window.get())), noErr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"after dispose"}));
}

// The first snapshot is taken before the window is made, so the empty difference at the end covers
// the window, both controls and their handlers.
TEST(EventHandlers, DisposingAWindowRemovesTheHandlersOnItAndItsControls) {
  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  {
    TestWindow window;
    ControlRef pane = makeControl(window.get(), kControlKindUserPane);
    ControlRef button = makeControl(window.get(), kControlKindPushButton);
    EmbedControl(button, pane);
    HandlerLog log;
    Recorder recorder{&log, "any", noErr};
    installRecorder(GetWindowEventTarget(window.get()), kEventClassCommand, kEventCommandProcess, &recorder);
    installRecorder(GetControlEventTarget(pane), kEventClassControl, kEventControlHit, &recorder);
    installRecorder(GetControlEventTarget(button), kEventClassControl, kEventControlHit, &recorder);
    // Counts relative to the first snapshot, so handlers that exist elsewhere do not matter: one
    // on the window, one on the pane and one on the button make 3.
    EXPECT_EQ(platform::driver::readLedger().counts["EventHandler"] - before.counts["EventHandler"], 3);
  }
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
}

// The window is made before the snapshot here, because it stays; only the two controls and the
// handler must vanish. Disposing of the pane reaches the button only through the embedding.
TEST(EventHandlers, DisposingAControlRemovesTheHandlersOnWhatItContains) {
  TestWindow window;
  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  ControlRef pane = makeControl(window.get(), kControlKindUserPane);
  ControlRef button = makeControl(window.get(), kControlKindPushButton);
  EmbedControl(button, pane);
  HandlerLog log;
  Recorder recorder{&log, "any", noErr};
  EventHandlerRef ref = installRecorder(GetControlEventTarget(button), kEventClassControl, kEventControlHit, &recorder);

  DisposeControl(pane);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
  // References kept from before the disposal are looked up and not found, so they give an error or
  // null.
  EXPECT_EQ(RemoveEventHandler(ref), paramErr);
  EXPECT_EQ(GetControlEventTarget(button), nullptr);
}

// Reads back a command with its type and size, and checks that the event keeps the class and kind
// it was created with.
TEST(EventParameters, ValueComesBackAsStored) {
  EventRef event = nullptr;
  ASSERT_EQ(CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, 0, &event), noErr);
  HICommand command = {};
  command.commandID = 'help';
  ASSERT_EQ(SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof command, &command), noErr);

  HICommand read = {};
  EventParamType actualType = 0;
  UInt32 actualSize = 0;
  EXPECT_EQ(
      GetEventParameter(event, kEventParamDirectObject, typeHICommand, &actualType, sizeof read, &actualSize, &read),
      noErr);
  EXPECT_EQ(read.commandID, static_cast<UInt32>('help'));
  EXPECT_EQ(actualType, static_cast<EventParamType>(typeHICommand));
  // A command parameter is stored only if it has exactly the size of HICommand, so 14 is that
  // structure's size and a change in its packing would show here.
  EXPECT_EQ(actualSize, 14u);
  EXPECT_EQ(GetEventClass(event), static_cast<UInt32>(kEventClassCommand));
  EXPECT_EQ(GetEventKind(event), static_cast<UInt32>(kEventCommandProcess));
  ReleaseEvent(event);
}

// The name is checked first, then the type, then the size, and nothing is converted between types.
// A buffer that is too large is refused as well, since a fixed-size type wants exactly its own
// size. The 0xEE fill shows that a refused read leaves the buffer untouched.
TEST(EventParameters, WrongTypeAbsentNameOrWrongSizeWritesNothing) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassControl, kEventControlHit, 0, 0, &event);
  // A parameter is stored as plain bytes and not resolved to a control, so an invented reference
  // will do.
  ControlRef control = reinterpret_cast<ControlRef>(0x1234);
  SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof control, &control);
  struct Case {
    const char* what;
    EventParamName name;
    EventParamType type;
    UInt32 size;
    OSStatus expected;
  };
  const Case cases[] = {
      {"another type", kEventParamDirectObject, typeHICommand, sizeof(HICommand), errAECoercionFail},
      {"an absent name", kEventParamControlPart, typeControlRef, sizeof(ControlRef), eventParameterNotFoundErr},
      {"a 4-byte buffer for a pointer", kEventParamDirectObject, typeControlRef, 4, errDataSizeMismatch},
      {"a larger buffer", kEventParamDirectObject, typeControlRef, 16, errDataSizeMismatch},
  };
  for (const Case& c : cases) {
    unsigned char buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(GetEventParameter(event, c.name, c.type, nullptr, c.size, nullptr, buffer), c.expected) << c.what;
    for (unsigned char byte : buffer) EXPECT_EQ(byte, 0xEE) << c.what;
  }
  EXPECT_EQ(
      GetEventParameter(nullptr, kEventParamDirectObject, typeControlRef, nullptr, sizeof control, nullptr, &control),
      paramErr);
  EXPECT_EQ(GetEventClass(nullptr), 0u);
  ReleaseEvent(event);
}

// A 4-byte value cannot be stored as an 8-byte control reference, and the refusal must not leave
// an empty or partial parameter behind.
TEST(EventParameters, SettingAFixedSizeTypeWithAnotherSizeIsRefused) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kTestClass, kTestKind, 0, 0, &event);
  UInt32 four = 0;
  EXPECT_EQ(SetEventParameter(event, kEventParamDirectObject, typeControlRef, sizeof four, &four), errDataSizeMismatch);
  // With no output buffer the size is not checked, so this asks only whether the parameter exists.
  EXPECT_EQ(GetEventParameter(event, kEventParamDirectObject, typeControlRef, nullptr, 0, nullptr, nullptr),
            eventParameterNotFoundErr);
  ReleaseEvent(event);
}

// Creation counts 1 and the retain makes 2, so after one release the event is still in the ledger.
// The second release brings the count to 0 and frees it.
TEST(EventParameters, EventsAreCountedUntilTheLastRelease) {
  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  EventRef event = nullptr;
  CreateEvent(nullptr, kTestClass, kTestKind, 0, 0, &event);
  RetainEvent(event);
  ReleaseEvent(event);
  EXPECT_EQ(platform::driver::readLedger().counts["Event"] - before.counts["Event"], 1);
  ReleaseEvent(event);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
  // The reference is looked up among the live events before use, so a stale one is not followed.
  ReleaseEvent(event);  // already gone: nothing happens
}

}  // namespace
