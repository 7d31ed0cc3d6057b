// Conformance of controls: values, visibility, bounds, embedding, IDs, properties and disposal.
#include <gtest/gtest.h>

#include <cstring>

#include "HIToolbox/toolkit_test_support.h"
#include "driver/ledger.h"

using namespace toolkit_testing;

namespace {

// Checks control behaviour by changing state through toolkit calls and reading it back through
// other toolkit calls; nothing here looks at pixels. Tests that need a window make their own, so
// no window or control is shared between them. Much of the code turns on the tree that
// EmbedControl builds: visibility, enabling, moves, window ownership and disposal pass down it,
// while bounds stay in window coordinates. Control references are kept after their controls are
// gone, because later calls must recognise a stale reference and answer with null or an error.
TEST(ControlValues, SetControlValueClampsToTheRange) {
  TestWindow window;
  struct Case {
    OSType kind;
    SInt16 set;
    SInt16 expected;
  };
  // The expected values follow from the range each kind starts with: 0 to 1 for the check box, 1
  // to 3 for the pop-up button, and a top of 0 for the push button. So 5 on a check box reads back
  // as 1, and 0 on a pop-up is raised to 1.
  const Case cases[] = {
      {kControlKindCheckBox, 1, 1},    {kControlKindCheckBox, 5, 1},    {kControlKindCheckBox, -3, 0},
      {kControlKindPopupButton, 2, 2}, {kControlKindPopupButton, 0, 1}, {kControlKindPopupButton, 9, 3},
      {kControlKindPushButton, 4, 0},
  };
  // A new control for each row keeps one row's value from carrying over into the next.
  for (const Case& c : cases) {
    ControlRef control = makeControl(window.get(), c.kind);
    SetControlValue(control, c.set);
    EXPECT_EQ(GetControlValue(control), c.expected) << c.kind << " set " << c.set;
  }
}

// The value is clamped when a limit changes, not just when the value is set. Lowering the maximum
// from 100 to 50 pulls the stored 80 down to 50 with no further SetControl32BitValue call.
TEST(ControlValues, ChangingTheRangeClampsTheValue) {
  TestWindow window;
  ControlRef control = makeControl(window.get(), kControlKindUserPane);
  SetControl32BitMaximum(control, 100);
  SetControl32BitValue(control, 80);
  SetControl32BitMaximum(control, 50);
  EXPECT_EQ(GetControl32BitValue(control), 50);
  // The new minimum of 60 lies above the maximum of 50 set just before. The value must follow the
  // minimum, so 50 becomes 60.
  SetControl32BitMinimum(control, 60);
  EXPECT_EQ(GetControl32BitValue(control), 60);
}

// Covers two kinds of bad reference: null, and a non-null pointer that the toolkit did not hand
// out. Both have to be turned down by every call made here.
TEST(ControlValues, NullOrUnknownControlsGiveZeroAndErrors) {
  int invented = 0;
  // The address of a local int is readable memory but no control, so the toolkit has to look the
  // reference up rather than trust that it points to one.
  ControlRef unknown = reinterpret_cast<ControlRef>(&invented);
  EXPECT_EQ(GetControlValue(nullptr), 0);
  EXPECT_EQ(GetControlValue(unknown), 0);
  // This call and the four after it have no result to check. They pass by returning without a
  // crash.
  SetControlValue(unknown, 3);
  HideControl(nullptr);
  MoveControl(unknown, 1, 1);
  Draw1Control(nullptr);
  DisposeControl(unknown);
  EXPECT_EQ(EnableControl(nullptr), errUnknownControl);
  EXPECT_FALSE(IsControlVisible(nullptr));
  EXPECT_FALSE(IsControlEnabled(unknown));
  EXPECT_EQ(GetControlOwner(unknown), nullptr);
  // The fields run top, left, bottom, right, so top is 1 and right is 4. Finding both unchanged
  // shows that a failed GetControlBounds leaves the caller's rectangle alone.
  Rect untouched = {1, 2, 3, 4};
  GetControlBounds(unknown, &untouched);
  EXPECT_EQ(untouched.top, 1);
  EXPECT_EQ(untouched.right, 4);
  ControlID id = {'ORVa', 1};
  EXPECT_EQ(SetControlID(nullptr, &id), errUnknownControl);
  EXPECT_EQ(EmbedControl(unknown, nullptr), errUnknownControl);
}

// IsControlVisible answers for the control together with its chain of embedders, so hiding the
// pane makes the box report false although the box itself was not hidden.
TEST(ControlVisibility, AControlIsVisibleOnlyWhenItsEmbeddersAreToo) {
  TestWindow window;
  ControlRef pane = makeControl(window.get(), kControlKindUserPane);
  ControlRef box = makeControl(window.get(), kControlKindCheckBox);
  EmbedControl(box, pane);
  EXPECT_TRUE(IsControlVisible(box));
  HideControl(pane);
  EXPECT_FALSE(IsControlVisible(box));
  ShowControl(pane);
  // The pane is shown again first, so the false that follows can come only from the box's own
  // flag. Hiding a child must not reach up to its embedder.
  SetControlVisibility(box, false, false);
  EXPECT_FALSE(IsControlVisible(box));
  EXPECT_TRUE(IsControlVisible(pane));
}

// Enabling follows the same rule as visibility. The field is not touched directly: it reads as
// disabled while the pane is, and as enabled again once the pane is.
TEST(ControlEnabling, AControlIsEnabledOnlyWhenItsEmbeddersAreToo) {
  TestWindow window;
  ControlRef pane = makeControl(window.get(), kControlKindUserPane);
  ControlRef field = makeControl(window.get(), kControlKindEditText);
  EmbedControl(field, pane);
  DisableControl(pane);
  EXPECT_FALSE(IsControlEnabled(field));
  EnableControl(pane);
  EXPECT_TRUE(IsControlEnabled(field));
}

// The controls nest two deep, pane then inner then box, so the move has to go through the whole
// subtree and not stop at the direct children.
TEST(ControlBounds, MoveControlCarriesEmbeddedControls) {
  TestWindow window;
  ControlRef pane = makeControl(window.get(), kControlKindUserPane, Rect{10, 20, 110, 220});
  ControlRef inner = makeControl(window.get(), kControlKindUserPane, Rect{30, 40, 60, 100});
  ControlRef box = makeControl(window.get(), kControlKindCheckBox, Rect{35, 45, 50, 95});
  EmbedControl(inner, pane);
  EmbedControl(box, inner);

  MoveControl(pane, 50, 25);  // by (+30 h, +15 v)
  Rect bounds;
  GetControlBounds(pane, &bounds);
  EXPECT_TRUE(sameRect(bounds, Rect{25, 50, 125, 250}));
  GetControlBounds(inner, &bounds);
  EXPECT_TRUE(sameRect(bounds, Rect{45, 70, 75, 130}));
  GetControlBounds(box, &bounds);
  EXPECT_TRUE(sameRect(bounds, Rect{50, 75, 65, 125}));
}

// Unlike MoveControl, SetControlBounds changes one control alone. Bounds are window coordinates,
// so the box keeps top 35 and left 45 while the pane's corner goes from (10, 20) to (0, 0).
TEST(ControlBounds, SetControlBoundsLeavesEmbeddedControlsWhereTheyAre) {
  TestWindow window;
  ControlRef pane = makeControl(window.get(), kControlKindUserPane, Rect{10, 20, 110, 220});
  ControlRef box = makeControl(window.get(), kControlKindCheckBox, Rect{35, 45, 50, 95});
  EmbedControl(box, pane);
  // This has the pane's old size, 100 high and 200 wide, so the call is a pure move and still must
  // not carry the box along.
  Rect moved = {0, 0, 100, 200};
  SetControlBounds(pane, &moved);
  Rect bounds;
  GetControlBounds(box, &bounds);
  EXPECT_EQ(bounds.top, 35);
  EXPECT_EQ(bounds.left, 45);
}

// Embedding across windows changes the owner of the whole subtree but does not convert
// coordinates. The box stays at top 15, left 16; adding the container's corner would have given 55
// and 36.
TEST(ControlEmbedding, EmbeddingInAnotherWindowKeepsTheBoundsNumbers) {
  TestWindow source("Source");
  TestWindow target("Target");
  ControlRef pane = makeControl(source.get(), kControlKindUserPane, Rect{5, 6, 105, 206});
  ControlRef box = makeControl(source.get(), kControlKindCheckBox, Rect{15, 16, 30, 100});
  EmbedControl(box, pane);
  ControlRef container = makeControl(target.get(), kControlKindUserPane, Rect{40, 20, 418, 520});

  ASSERT_EQ(EmbedControl(pane, container), noErr);
  EXPECT_EQ(GetControlOwner(pane), target.get());
  EXPECT_EQ(GetControlOwner(box), target.get());
  Rect bounds;
  GetControlBounds(box, &bounds);
  EXPECT_TRUE(sameRect(bounds, Rect{15, 16, 30, 100}));
  ControlRef parent = nullptr;
  GetSuperControl(pane, &parent);
  EXPECT_EQ(parent, container);
}

TEST(ControlEmbedding, ControlsEmbeddedElsewhereSurviveTheSourceWindow) {
  TestWindow target("Target");
  ControlRef container = makeControl(target.get(), kControlKindUserPane);
  // Declared outside the inner block so that the references outlast the source window and can be
  // tested after it is gone.
  ControlRef pane = nullptr;
  ControlRef box = nullptr;
  ControlRef leftBehind = nullptr;
  {
    TestWindow source("Source");
    pane = makeControl(source.get(), kControlKindUserPane);
    box = makeControl(source.get(), kControlKindCheckBox);
    leftBehind = makeControl(source.get(), kControlKindPushButton);
    EmbedControl(box, pane);
    EmbedControl(pane, container);
  }
  // The pane and its box now belong to the target window; the button went with its window.
  EXPECT_EQ(GetControlOwner(pane), target.get());
  SetControlValue(box, 1);
  EXPECT_EQ(GetControlValue(box), 1);
  EXPECT_EQ(GetControlOwner(leftBehind), nullptr);
  // The lookup starts from the target window and has to go through container and pane to reach the
  // box, which shows that the moved subtree is searchable there.
  ControlID id = {'ORVa', 7};
  SetControlID(box, &id);
  ControlRef found = nullptr;
  EXPECT_EQ(GetControlByID(target.get(), &id, &found), noErr);
  EXPECT_EQ(found, box);
}

TEST(ControlEmbedding, RefusesCyclesAndContainersThatHoldNothing) {
  TestWindow window;
  ControlRef outer = makeControl(window.get(), kControlKindUserPane);
  ControlRef inner = makeControl(window.get(), kControlKindUserPane);
  ControlRef button = makeControl(window.get(), kControlKindPushButton);
  ControlRef box = makeControl(window.get(), kControlKindCheckBox);
  EmbedControl(inner, outer);
  // Embedding outer in its own child would close a loop, and code that walks the tree would not
  // end. Embedding a control in itself is the shortest such loop.
  EXPECT_EQ(EmbedControl(outer, inner), errControlIsNotEmbedder);
  EXPECT_EQ(EmbedControl(outer, outer), errControlIsNotEmbedder);
  EXPECT_EQ(EmbedControl(box, button), errControlIsNotEmbedder);
  // A refused call must leave the tree as it was, so inner still has outer as its parent.
  ControlRef parent = nullptr;
  GetSuperControl(inner, &parent);
  EXPECT_EQ(parent, outer);
}

// Uses makeWindow instead of TestWindow because the disposal is the step under test. The box sits
// inside the pane, so disposal must reach nested controls too.
TEST(ControlDisposal, DisposeWindowDisposesItsControls) {
  // Taken before the window exists, so the comparison after DisposeWindow covers the window as
  // well as its controls.
  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  WindowRef window = platform::driver::makeWindow("Temporary", Rect{0, 0, 100, 100});
  ControlRef pane = makeControl(window, kControlKindUserPane);
  ControlRef box = makeControl(window, kControlKindCheckBox);
  EmbedControl(box, pane);
  EXPECT_GT(platform::driver::readLedger().counts["Control"], before.counts["Control"]);
  DisposeWindow(window);
  EXPECT_TRUE(platform::driver::ledgerDifference(before, platform::driver::readLedger()).empty());
  EXPECT_EQ(GetControlOwner(box), nullptr);
  DisposeWindow(window);  // already gone: nothing happens
}

TEST(ControlLookup, GetControlByIDMatchesSignatureAndNumber) {
  TestWindow window;
  ControlRef pane = makeControl(window.get(), kControlKindUserPane);
  ControlRef box = makeControl(window.get(), kControlKindCheckBox);
  EmbedControl(box, pane);
  ControlID id = {'ORVa', 202};
  SetControlID(box, &id);

  ControlRef found = nullptr;
  EXPECT_EQ(GetControlByID(window.get(), &id, &found), noErr);
  EXPECT_EQ(found, box);
  ControlID otherSignature = {'XXXX', 202};
  // The number 202 matches but the signature does not, and both must. found still holds the box
  // from the successful lookup, so the null check proves that a failure clears it.
  EXPECT_EQ(GetControlByID(window.get(), &otherSignature, &found), errUnknownControl);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(GetControlByID(nullptr, &id, &found), errInvalidWindowRef);
  ControlID read = {};
  GetControlID(box, &read);
  // A four-character literal has type int, so the cast makes both sides of the comparison OSType.
  EXPECT_EQ(read.signature, static_cast<OSType>('ORVa'));
  EXPECT_EQ(read.id, 202);
}

TEST(ControlProperties, StoredBytesComeBack) {
  TestWindow window;
  ControlRef button = makeControl(window.get(), kControlKindPushButton);
  // An arbitrary pointer value that is not dereferenced here. The property holds the bytes of the
  // pointer itself, which is why the address of the variable is passed.
  void* bundle = reinterpret_cast<void*>(0x5566);
  ASSERT_EQ(SetControlProperty(button, 'OPDE', 'MBND', sizeof bundle, &bundle), noErr);
  void* read = nullptr;
  UInt32 actual = 0;
  EXPECT_EQ(GetControlProperty(button, 'OPDE', 'MBND', sizeof read, &actual, &read), noErr);
  EXPECT_EQ(read, bundle);
  EXPECT_EQ(actual, sizeof bundle);
}

// A property is found by creator and tag together, and the size asked for must equal the stored
// size. With 8-byte pointers, both 4 and 16 are mismatches.
TEST(ControlProperties, AbsentPropertyOrWrongSizeWritesNothing) {
  TestWindow window;
  ControlRef button = makeControl(window.get(), kControlKindPushButton);
  void* bundle = reinterpret_cast<void*>(0x5566);
  SetControlProperty(button, 'OPDE', 'MBND', sizeof bundle, &bundle);
  struct Case {
    const char* what;
    OSType creator;
    OSType tag;
    UInt32 size;
    OSStatus expected;
  };
  const Case cases[] = {
      {"another tag", 'OPDE', 'XXXX', sizeof(void*), errControlPropertyNotFoundErr},
      {"another creator", 'ZZZZ', 'MBND', sizeof(void*), errControlPropertyNotFoundErr},
      {"a 4-byte buffer", 'OPDE', 'MBND', 4, errDataSizeMismatch},
      {"a 16-byte buffer", 'OPDE', 'MBND', 16, errDataSizeMismatch},
  };
  for (const Case& c : cases) {
    // Sixteen bytes hold the largest size in the table. The 0xEE fill appears nowhere in the
    // stored pointer, so a partial copy would show up in the byte check.
    unsigned char buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(GetControlProperty(button, c.creator, c.tag, c.size, nullptr, buffer), c.expected) << c.what;
    for (unsigned char byte : buffer) EXPECT_EQ(byte, 0xEE) << c.what;
  }
  EXPECT_EQ(RemoveControlProperty(button, 'OPDE', 'MBND'), noErr);
  EXPECT_EQ(GetControlProperty(button, 'OPDE', 'MBND', sizeof bundle, nullptr, &bundle), errControlPropertyNotFoundErr);
}

TEST(Windows, DefaultAndCancelButtonsBelongToTheirWindow) {
  TestWindow window;
  TestWindow other;
  ControlRef ok = makeControl(window.get(), kControlKindPushButton);
  ControlRef elsewhere = makeControl(other.get(), kControlKindPushButton);
  EXPECT_EQ(SetWindowDefaultButton(window.get(), ok), noErr);
  // A button from another window is refused, and the refusal leaves the cancel button unset.
  EXPECT_EQ(SetWindowCancelButton(window.get(), elsewhere), errUnknownControl);
  ControlRef button = nullptr;
  GetWindowDefaultButton(window.get(), &button);
  EXPECT_EQ(button, ok);
  GetWindowCancelButton(window.get(), &button);
  EXPECT_EQ(button, nullptr);
  // Disposing the button must also clear the window's record of it, or the window would keep a
  // stale reference.
  DisposeControl(ok);
  GetWindowDefaultButton(window.get(), &button);
  EXPECT_EQ(button, nullptr);
  EXPECT_EQ(GetWindowDefaultButton(nullptr, &button), errInvalidWindowRef);
}

TEST(Windows, FrontWindowIsTheMostRecentlyShownOneStillUp) {
  TestWindow first("First");
  TestWindow second("Second");
  EXPECT_EQ(platform::driver::frontWindow(), second.get());
  HideWindow(second.get());
  EXPECT_EQ(platform::driver::frontWindow(), first.get());
  ShowWindow(second.get());
  // The first window was not hidden, so this call shows one that is already up. It must still come
  // to the front, ahead of the second window shown just before.
  ShowWindow(first.get());
  EXPECT_EQ(platform::driver::frontWindow(), first.get());
  {
    TestWindow third("Third");
    EXPECT_EQ(platform::driver::frontWindow(), third.get());
  }
  EXPECT_EQ(platform::driver::frontWindow(), first.get());
  EXPECT_EQ(platform::driver::windowName(second.get()), "Second");
}

}  // namespace
