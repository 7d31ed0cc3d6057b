// Conformance of edit fields: data tags, password fields, typing, key filters and raw key events.
#include <gtest/gtest.h>

#include <cstring>

#include "HIToolbox/toolkit_test_support.h"

using namespace toolkit_testing;
using platform::driver::pressKey;
using platform::driver::typeText;

namespace {

// Checks how edit fields keep, show and change their text, through the toolkit's control data
// calls and through the platform driver, which types, presses keys and pastes as a user would. The
// fixture holds one window per test, and makeField puts fields in it that the tests then fill,
// select in and read back. Keys go through raw keyboard events, so handlers and key filters can
// watch or stop them before the text changes; setting data and pasting go round the filter. The
// filter routine has no user data argument, so it records into one global log, which a test must
// reset before using it.
class EditField : public ::testing::Test {
 protected:
  // The creation status is not checked here, so a failed creation shows up as a null field in the
  // calls that follow. Fields made with the default bounds lie on top of each other, which is
  // harmless because the tests address them by reference and not by position.
  ControlRef makeField(bool password = false, Rect bounds = Rect{10, 10, 32, 200}) {
    ControlRef field = nullptr;
    CreateEditTextControl(window.get(), &bounds, CFSTR(""), password, false, nullptr, &field);
    return field;
  }
  TestWindow window;
};

// The caret is a selection whose start and end are equal, so after four characters both must be 4.
TEST_F(EditField, SettingTextPutsTheCaretAtItsEnd) {
  ControlRef field = makeField();
  setText(field, "ABCD");
  EXPECT_EQ(textOf(field), "ABCD");
  ControlEditTextSelectionRec selection = selectionOf(field);
  EXPECT_EQ(selection.selStart, 4);
  EXPECT_EQ(selection.selEnd, 4);
  Size size = 0;
  EXPECT_EQ(GetControlDataSize(field, kControlEntireControl, kControlEditTextTextTag, &size), noErr);
  EXPECT_EQ(size, 4);
}

// The accented letter takes two bytes in the UTF-8 input and one in Mac Roman, so five bytes go in
// and the text tag yields four. The driver reports the same text in UTF-8 again.
TEST_F(EditField, TextIsInTheSystemEncoding) {
  ControlRef field = makeField();
  CFStringRef accented = CFStringCreateWithCString(nullptr, "caf\xC3\xA9", kCFStringEncodingUTF8);
  SetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof accented, &accented);
  // The test gives up its reference before reading the text, so the field must not depend on the
  // caller keeping the string alive.
  CFRelease(accented);
  EXPECT_EQ(textOf(field), "caf\x8E");  // é is 0x8E in Mac Roman
  Size size = 0;
  GetControlDataSize(field, kControlEntireControl, kControlEditTextTextTag, &size);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(platform::driver::readControl(field).text, "caf\xC3\xA9");
}

// Truncation is not an error: 12 of the 20 characters are copied with noErr. The caller learns of
// the rest only by comparing the reported size with its buffer's size.
TEST_F(EditField, ShortBufferGetsThePrefixAndTheWholeLength) {
  ControlRef field = makeField();
  setText(field, "ABCDEFGHIJKLMNOPQRST");
  char buffer[12];
  Size size = 0;
  EXPECT_EQ(GetControlData(field, kControlEntireControl, kControlEditTextTextTag, sizeof buffer, buffer, &size), noErr);
  // The length is passed explicitly because the 12 characters fill the buffer and leave no room
  // for a terminating zero.
  EXPECT_EQ(std::string(buffer, sizeof buffer), "ABCDEFGHIJKL");
  EXPECT_EQ(size, 20);
}

// One password has several readings. The text tag gives Mac Roman bullets (0xA5), the string tag
// gives Unicode bullets, the driver gives asterisks, and only the password tags give the typed
// characters. Each masked form keeps the length, six here.
TEST_F(EditField, PasswordFieldNeverYieldsItsClearTextAsText) {
  ControlRef field = makeField(true);
  typeText(field, "s3cret");
  EXPECT_EQ(textOf(field, kControlEditTextTextTag), std::string(6, '\xA5'));
  EXPECT_EQ(textOf(field, kControlEditTextPasswordTag), "s3cret");
  CFStringRef shown = nullptr;
  ASSERT_EQ(GetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof shown, &shown, nullptr),
            noErr);
  EXPECT_EQ(CFStringGetLength(shown), 6);
  EXPECT_EQ(CFStringGetCharacterAtIndex(shown, 0), 0x2022);  // the bullet
  CFRelease(shown);
  CFStringRef clear = nullptr;
  ASSERT_EQ(
      GetControlData(field, kControlEntireControl, kControlEditTextPasswordCFStringTag, sizeof clear, &clear, nullptr),
      noErr);
  char bytes[16] = {};
  CFStringGetCString(clear, bytes, sizeof bytes, kCFStringEncodingUTF8);
  EXPECT_STREQ(bytes, "s3cret");
  CFRelease(clear);
  platform::driver::ControlState state = platform::driver::readControl(field);
  EXPECT_EQ(state.text, "******");
  EXPECT_TRUE(state.password);
}

// The password tags are refused for reading and for writing on a plain field, and the refused
// write must leave its text alone.
TEST_F(EditField, ClearTextTagsBelongToPasswordFieldsOnly) {
  ControlRef field = makeField(false);
  setText(field, "plain");
  char buffer[8];
  EXPECT_EQ(GetControlData(field, kControlEntireControl, kControlEditTextPasswordTag, sizeof buffer, buffer, nullptr),
            errDataNotSupported);
  // The size is right and the string is real, so the refusal can only come from the kind of field.
  CFStringRef empty = CFSTR("");
  EXPECT_EQ(SetControlData(field, kControlEntireControl, kControlEditTextPasswordCFStringTag, sizeof empty, &empty),
            errDataNotSupported);
  EXPECT_EQ(textOf(field), "plain");
}

// Setting through the password tag replaces what was typed and does not add to it, so nothing of
// "abc" may remain.
TEST_F(EditField, SettingThePasswordStringReplacesTheClearText) {
  ControlRef field = makeField(true);
  typeText(field, "abc");
  CFStringRef empty = CFSTR("");
  EXPECT_EQ(SetControlData(field, kControlEntireControl, kControlEditTextPasswordCFStringTag, sizeof empty, &empty),
            noErr);
  EXPECT_EQ(textOf(field, kControlEditTextPasswordTag), "");
}

// These tags carry one fixed structure or pointer, so unlike the text tag they accept neither a
// smaller nor a larger buffer. Pointers take 8 bytes, the selection record 4 and the font style
// record 24; the table tries sizes on one or both sides of these.
TEST_F(EditField, FixedSizeTagsRefuseOtherSizesAndWriteNothing) {
  ControlRef field = makeField();
  setText(field, "AB");
  struct Case {
    ResType tag;
    Size size;
  };
  const Case cases[] = {
      {kControlEditTextCFStringTag, 4},  {kControlEditTextCFStringTag, 16}, {kControlEditTextKeyFilterTag, 4},
      {kControlEditTextSelectionTag, 8}, {kControlFontStyleTag, 20},        {kControlFontStyleTag, 32},
  };
  for (const Case& c : cases) {
    // 32 bytes cover the largest size in the table, so no case reaches past the buffer even if the
    // call were to use all of the size it is given.
    unsigned char buffer[32];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(GetControlData(field, kControlEntireControl, c.tag, c.size, buffer, nullptr), errDataSizeMismatch)
        << c.tag << " " << c.size;
    for (unsigned char byte : buffer) EXPECT_EQ(byte, 0xEE);
    // The buffer still holds 0xEE bytes, which form no valid string or routine pointer. The size
    // must therefore be checked before the data is used.
    EXPECT_EQ(SetControlData(field, kControlEntireControl, c.tag, c.size, buffer), errDataSizeMismatch);
  }
  EXPECT_EQ(textOf(field), "AB");
  EXPECT_EQ(selectionOf(field).selStart, 2);
}

// A known tag on the wrong kind of control and an unknown tag give the same error, while a null
// control is reported as an unknown control whatever the tag.
TEST_F(EditField, TagsAKindDoesNotSupportAreErrors) {
  ControlRef button = makeControl(window.get(), kControlKindPushButton);
  char buffer[8];
  EXPECT_EQ(GetControlData(button, kControlEntireControl, kControlEditTextTextTag, sizeof buffer, buffer, nullptr),
            errDataNotSupported);
  EXPECT_EQ(SetControlData(button, kControlEntireControl, 'zzzz', 1, buffer), errDataNotSupported);
  EXPECT_EQ(GetControlData(nullptr, kControlEntireControl, kControlEditTextTextTag, sizeof buffer, buffer, nullptr),
            errUnknownControl);
}

TEST_F(EditField, SelectionAndFontStyleRoundTrip) {
  ControlRef field = makeField();
  setText(field, "ABCDEF");
  ControlEditTextSelectionRec selection = {1, 4};
  EXPECT_EQ(SetControlData(field, kControlEntireControl, kControlEditTextSelectionTag, sizeof selection, &selection),
            noErr);
  EXPECT_EQ(selectionOf(field).selStart, 1);
  EXPECT_EQ(selectionOf(field).selEnd, 4);
  // Out-of-range ends are clamped and not refused: -1 becomes 0 and 32767 becomes 6, the length of
  // the text.
  selection = {-1, 32767};  // past both ends: the whole text
  SetControlData(field, kControlEntireControl, kControlEditTextSelectionTag, sizeof selection, &selection);
  EXPECT_EQ(selectionOf(field).selStart, 0);
  EXPECT_EQ(selectionOf(field).selEnd, 6);

  // The font style tag accepts exactly this size, so a change in the record's layout would break
  // callers that pass it.
  static_assert(sizeof(ControlFontStyleRec) == 24);
  ControlFontStyleRec style = {};
  // The flags tell which members of the record count; here only the size is meant.
  style.flags = kControlUseSizeMask;
  style.size = 10;
  EXPECT_EQ(SetControlData(field, kControlEntireControl, kControlFontStyleTag, sizeof style, &style), noErr);
  ControlFontStyleRec read = {};
  EXPECT_EQ(GetControlData(field, kControlEntireControl, kControlFontStyleTag, sizeof read, &read, nullptr), noErr);
  EXPECT_EQ(read.size, 10);
}

// Each read hands out a reference that the caller must release, so two reads need two releases.
TEST_F(EditField, StringGetterReturnsACopyTheCallerReleases) {
  ControlRef field = makeField();
  setText(field, "U1");
  CFStringRef first = nullptr;
  CFStringRef second = nullptr;
  GetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof first, &first, nullptr);
  GetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof second, &second, nullptr);
  EXPECT_TRUE(CFEqual(first, second));
  // A count of 1 while the second string is still held shows that the two reads returned separate
  // objects; one shared object would count both references.
  EXPECT_EQ(CFGetRetainCount(first), 1);
  CFRelease(first);
  CFRelease(second);
  // The size is right but the string is null, which is a parameter error and leaves the old text
  // in place.
  CFStringRef none = nullptr;
  EXPECT_EQ(SetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof none, &none), paramErr);
  EXPECT_EQ(textOf(field), "U1");
}

// Each row starts from a text and a selection, presses the keys in order and gives the resulting
// text and caret. Arrow rows type an 'x' afterwards so that the move shows in the text: left from
// 2 goes to 1, the 'x' lands there, and the caret ends at 2 in "AxBC".
TEST_F(EditField, TypingEditsAsATextFieldDoes) {
  struct Case {
    const char* what;
    const char* start;
    SInt16 selStart, selEnd;
    std::vector<SInt16> keys;
    const char* text;
    SInt16 caret;
  };
  const Case cases[] = {
      {"printable inserts at the caret", "AC", 1, 1, {'B'}, "ABC", 2},
      {"printable replaces the selection", "ABCD", 1, 3, {'x'}, "AxD", 2},
      {"backspace erases before the caret", "ABC", 2, 2, {0x08}, "AC", 1},
      {"backspace at the start does nothing", "ABC", 0, 0, {0x08}, "ABC", 0},
      {"backspace erases the selection", "ABCD", 1, 3, {0x08}, "AD", 1},
      {"delete erases after the caret", "ABC", 1, 1, {0x7F}, "AC", 1},
      {"delete at the end does nothing", "ABC", 3, 3, {0x7F}, "ABC", 3},
      {"delete erases the selection", "ABCD", 0, 2, {0x7F}, "CD", 0},
      {"left moves the caret", "ABC", 2, 2, {0x1C, 'x'}, "AxBC", 2},
      {"left collapses a selection to its start", "ABCD", 1, 3, {0x1C, 'x'}, "AxBCD", 2},
      {"right moves the caret", "ABC", 1, 1, {0x1D, 'x'}, "ABxC", 3},
      {"right stops at the end", "AB", 2, 2, {0x1D, 'x'}, "ABx", 3},
      {"other control keys type nothing", "AB", 2, 2, {0x01, 0x1B, 0x0D}, "AB", 2},
  };
  for (const Case& c : cases) {
    ControlRef field = makeField();
    setText(field, c.start);
    // This must follow setText, which moves the caret to the end of the text.
    platform::driver::setSelection(field, c.selStart, c.selEnd);
    // A key that changes nothing, such as backspace at the start, still counts as delivered and
    // returns noErr.
    for (SInt16 key : c.keys) EXPECT_EQ(pressKey(field, key), noErr) << c.what;
    EXPECT_EQ(textOf(field), c.text) << c.what;
    EXPECT_EQ(selectionOf(field).selStart, c.caret) << c.what;
    EXPECT_EQ(selectionOf(field).selEnd, c.caret) << c.what;
    DisposeControl(field);
  }
}

// Tab from the first field skips the hidden one, and Tab from the last field wraps round to the
// first, passing over the push button, which takes no keyboard focus.
TEST_F(EditField, TabMovesTheFocusToTheNextFieldOfTheWindow) {
  ControlRef first = makeField();
  ControlRef hidden = makeField();
  ControlRef second = makeField();
  HideControl(hidden);
  makeControl(window.get(), kControlKindPushButton);

  pressKey(first, 0x09);
  ControlRef focus = nullptr;
  GetKeyboardFocus(window.get(), &focus);
  EXPECT_EQ(focus, second);
  pressKey(second, 0x09);
  GetKeyboardFocus(window.get(), &focus);
  EXPECT_EQ(focus, first);
  EXPECT_EQ(textOf(first), "");
}

// Holds what the filter saw: how often it ran, and the character and control of its latest call.
struct FilterLog {
  int calls = 0;
  SInt16 lastChar = 0;
  ControlRef lastControl = nullptr;
};
FilterLog gFilterLog;

// Logs before it decides, so blocked keys are counted too. It gets the character through a pointer
// but only reads it.
ControlKeyFilterResult blockDigits(ControlRef control, SInt16*, SInt16* charCode, EventModifiers*) {
  ++gFilterLog.calls;
  gFilterLog.lastChar = *charCode;
  gFilterLog.lastControl = control;
  return *charCode >= '0' && *charCode <= '9' ? kControlKeyFilterBlockKey : kControlKeyFilterPassKey;
}

// Typing "1x2" calls the filter three times; both digits are blocked and only the 'x' reaches the
// text, giving "ABx".
TEST_F(EditField, KeyFilterSeesEveryKeyAndABlockedKeyChangesNothing) {
  gFilterLog = FilterLog();
  ControlRef field = makeField();
  setText(field, "AB");
  ControlKeyFilterUPP filter = NewControlKeyFilterUPP(blockDigits);
  ASSERT_EQ(SetControlData(field, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof filter, &filter), noErr);

  typeText(field, "1x2");
  EXPECT_EQ(textOf(field), "ABx");
  EXPECT_EQ(gFilterLog.calls, 3);
  EXPECT_EQ(gFilterLog.lastChar, '2');
  EXPECT_EQ(gFilterLog.lastControl, field);
  // With the whole text selected, an accepted key would replace it. The blocked '5' must leave
  // both text and selection, so the filter has to run before the selection is erased.
  platform::driver::setSelection(field, 0, 3);
  pressKey(field, '5');
  EXPECT_EQ(textOf(field), "ABx");
  EXPECT_EQ(selectionOf(field).selStart, 0);
  EXPECT_EQ(selectionOf(field).selEnd, 3);
  ControlKeyFilterUPP read = nullptr;
  GetControlData(field, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof read, &read, nullptr);
  EXPECT_EQ(read, filter);
}

// The field must be set before keys are sent, because the handler reads its text at key up. Each
// key up overwrites textAtKeyUp, so it ends with the text seen at the last one.
struct KeyLog {
  std::vector<std::pair<UInt32, char>> events;  // kind, character
  std::string textAtKeyUp;
  ControlRef field = nullptr;
};

// Answers not handled, so it watches the keys without keeping them from the field. If the event
// has no character parameter, the character stays 0, since a failed read writes nothing.
OSStatus logKeys(EventHandlerCallRef, EventRef event, void* userData) {
  KeyLog* log = static_cast<KeyLog*>(userData);
  char character = 0;
  GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof character, nullptr, &character);
  log->events.push_back({GetEventKind(event), character});
  if (GetEventKind(event) == kEventRawKeyUp) log->textAtKeyUp = textOf(log->field);
  return eventNotHandledErr;
}

// The filter lets 'a' through and blocks '1', yet both keys give a down and an up at the window.
// Blocking stops the edit, not the events.
TEST_F(EditField, KeyUpReachesTheWindowAfterEveryKeyBlockedOnesIncluded) {
  gFilterLog = FilterLog();
  ControlRef field = makeField();
  ControlKeyFilterUPP filter = NewControlKeyFilterUPP(blockDigits);
  SetControlData(field, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof filter, &filter);
  KeyLog log;
  log.field = field;
  EventTypeSpec types[] = {{kEventClassKeyboard, kEventRawKeyDown}, {kEventClassKeyboard, kEventRawKeyUp}};
  InstallEventHandler(GetWindowEventTarget(window.get()), NewEventHandlerUPP(logKeys), 2, types, &log, nullptr);

  typeText(field, "a1");
  std::vector<std::pair<UInt32, char>> expected = {
      {kEventRawKeyDown, 'a'}, {kEventRawKeyUp, 'a'}, {kEventRawKeyDown, '1'}, {kEventRawKeyUp, '1'}};
  EXPECT_EQ(log.events, expected);
  // The key up comes after the edit: its handler sees the new text.
  EXPECT_EQ(log.textAtKeyUp, "a");
}

// Any answer other than eventNotHandledErr ends the dispatch, so noErr here claims the key.
OSStatus takeKeyDown(EventHandlerCallRef, EventRef, void*) { return noErr; }

// The field edits its text only when the key down comes back unhandled, so a handler on its own
// target can swallow all three characters.
TEST_F(EditField, KeyDownTakenByAHandlerDoesNotReachTheField) {
  ControlRef field = makeField();
  EventTypeSpec type = {kEventClassKeyboard, kEventRawKeyDown};
  InstallEventHandler(GetControlEventTarget(field), NewEventHandlerUPP(takeKeyDown), 1, &type, nullptr, nullptr);
  typeText(field, "abc");
  EXPECT_EQ(textOf(field), "");
}

// A field that a user could not reach refuses typed text, single keys and paste alike. A hidden
// embedder counts as much as hiding the field itself.
TEST_F(EditField, HiddenOrDisabledFieldsTakeNoKeys) {
  struct Case {
    const char* what;
    bool hide;
    bool disable;
    bool hideEmbedder;
  };
  const Case cases[] = {
      {"hidden", true, false, false},
      {"disabled", false, true, false},
      {"in a hidden pane", false, false, true},
  };
  for (const Case& c : cases) {
    ControlRef pane = makeControl(window.get(), kControlKindUserPane);
    ControlRef field = makeField();
    EmbedControl(field, pane);
    setText(field, "AB");
    KeyLog log;
    log.field = field;
    // A key up follows even a blocked key, so an empty log shows that no key event was sent at
    // all.
    EventTypeSpec type = {kEventClassKeyboard, kEventRawKeyUp};
    InstallEventHandler(GetControlEventTarget(field), NewEventHandlerUPP(logKeys), 1, &type, &log, nullptr);
    if (c.hide) HideControl(field);
    if (c.disable) DisableControl(field);
    if (c.hideEmbedder) HideControl(pane);

    EXPECT_EQ(typeText(field, "x"), platform::driver::controlNotReachable) << c.what;
    EXPECT_EQ(pressKey(field, 0x08), platform::driver::controlNotReachable) << c.what;
    EXPECT_EQ(platform::driver::paste(field, "y"), platform::driver::controlNotReachable) << c.what;
    EXPECT_EQ(textOf(field), "AB") << c.what;
    EXPECT_TRUE(log.events.empty()) << c.what;
    // Disposing the pane also disposes the field in it and the field's handler, which points to
    // this iteration's log and must be gone before the log is.
    DisposeControl(pane);
  }
}

// Paste bypasses the key filter: the digits go in although blockDigits is installed, and it is
// never called. Replacing "BC" at 1 to 3 with three characters puts the caret at 1 + 3 = 4.
TEST_F(EditField, PasteReplacesTheSelectionWithoutKeys) {
  gFilterLog = FilterLog();
  ControlRef field = makeField();
  ControlKeyFilterUPP filter = NewControlKeyFilterUPP(blockDigits);
  SetControlData(field, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof filter, &filter);
  setText(field, "ABCD");
  platform::driver::setSelection(field, 1, 3);
  EXPECT_EQ(platform::driver::paste(field, "123"), noErr);
  EXPECT_EQ(textOf(field), "A123D");
  EXPECT_EQ(selectionOf(field).selStart, 4);
  EXPECT_EQ(gFilterLog.calls, 0);
}

// Return (0x0D) and Enter (0x03) both hit the default button and Escape (0x1B) hits the cancel
// button, though the keys are sent to the edit field. The hits are observed as control events on
// the buttons.
TEST_F(EditField, ReturnAndEscapePressTheDefaultAndCancelButtons) {
  ControlRef field = makeField();
  ControlRef ok = makeControl(window.get(), kControlKindPushButton);
  ControlRef cancel = makeControl(window.get(), kControlKindPushButton);
  SetWindowDefaultButton(window.get(), ok);
  SetWindowCancelButton(window.get(), cancel);
  HandlerLog log;
  Recorder okHit{&log, "ok", eventNotHandledErr};
  Recorder cancelHit{&log, "cancel", eventNotHandledErr};
  installRecorder(GetControlEventTarget(ok), kEventClassControl, kEventControlHit, &okHit);
  installRecorder(GetControlEventTarget(cancel), kEventClassControl, kEventControlHit, &cancelHit);

  pressKey(field, 0x0D);
  pressKey(field, 0x1B);
  pressKey(field, 0x03);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"ok", "cancel", "ok"}));
}

// A control that exists but is no edit field gives errDataNotSupported, for keys and for focus
// alike; a null control gives errUnknownControl.
TEST_F(EditField, KeysGoOnlyToEditFields) {
  ControlRef button = makeControl(window.get(), kControlKindPushButton);
  EXPECT_EQ(pressKey(button, 'a'), errDataNotSupported);
  EXPECT_EQ(pressKey(nullptr, 'a'), errUnknownControl);
  EXPECT_EQ(SetKeyboardFocus(window.get(), button, kControlFocusNextPart), errDataNotSupported);
}

}  // namespace
