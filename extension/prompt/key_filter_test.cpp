// The identifier fields' key filter: which characters pass, the length limit by mode, and the beeps.
#include "prompt/key_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "driver/feedback.h"
#include "driver/toolkit.h"

namespace {

using platform::driver::UserFeedback;

size_t beepsTaken() {
  size_t beeps = 0;
  for (const UserFeedback& feedback : platform::driver::takeFeedback())
    if (feedback.kind == UserFeedback::Kind::Beep) beeps++;
  return beeps;
}

// A window with one edit field per number, and a context that gContext designates.
class KeyFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedContext_ = gContext;
    context_ = AccountingContext{};
    context_.accountingMode = kAccountingTallydex;
    context_.accountType = 1;
    gContext = &context_;
    window_ = platform::driver::makeWindow("Fields", Rect{0, 0, 300, 400});
    platform::driver::takeFeedback();
  }
  void TearDown() override {
    DisposeWindow(window_);
    gContext = savedContext_;
    platform::driver::takeFeedback();
  }

  // An edit field numbered number, holding text, with the selection from start to end.
  ControlRef field(SInt32 number, const std::string& text = "", SInt16 start = -1, SInt16 end = -1) {
    Rect bounds = {10, 10, 32, 300};
    ControlRef made = NULL;
    EXPECT_EQ(CreateEditTextControl(window_, &bounds, CFSTR(""), false, false, NULL, &made), noErr);
    ControlID id = {kAccountingControlSignature, number};
    SetControlID(made, &id);
    platform::driver::paste(made, text);
    if (start >= 0) platform::driver::setSelection(made, start, end);
    return made;
  }

  // The filter's verdict on one key; the beep it made, if any, is counted in lastBeeps.
  bool passes(ControlRef control, SInt16 code) {
    SInt16 keyCode = 0;
    SInt16 charCode = code;
    EventModifiers modifiers = 0;
    ControlKeyFilterResult result = accountKeyFilter(control, &keyCode, &charCode, &modifiers);
    lastBeeps = beepsTaken();
    EXPECT_EQ(charCode, code) << "the filter must not change the character";
    return result == kControlKeyFilterPassKey;
  }

  AccountingContext context_;
  AccountingContext* savedContext_ = nullptr;
  WindowRef window_ = nullptr;
  size_t lastBeeps = 0;
};

// Every character and key the fields take, and the refusals that users meet most.
struct CodeCase {
  SInt16 code;
  const char* name;
  bool accepted;
};

std::vector<CodeCase> codeTable() {
  std::vector<CodeCase> table;
  for (char c = 'A'; c <= 'Z'; c++) table.push_back({c, "capital letter", true});
  for (char c = 'a'; c <= 'z'; c++) table.push_back({c, "small letter", true});
  for (char c = '0'; c <= '9'; c++) table.push_back({c, "digit", true});
  const std::vector<CodeCase> others = {{0x20, "space", true},
                                        {0x21, "!", true},
                                        {0x23, "#", true},
                                        {0x24, "$", true},
                                        {0x25, "%", true},
                                        {0x26, "&", true},
                                        {0x27, "apostrophe", true},
                                        {0x28, "(", true},
                                        {0x29, ")", true},
                                        {0x2A, "*", true},
                                        {0x2D, "-", true},
                                        {0x2E, ".", true},
                                        {0x2F, "/", true},
                                        {0x3A, ":", true},
                                        {0x3D, "=", true},
                                        {0x40, "at sign", true},
                                        {0x5C, "backslash", true},
                                        {0x5E, "^", true},
                                        {0x5F, "_", true},
                                        {0x7E, "~", true},
                                        {0x08, "backspace", true},
                                        {0x09, "tab", true},
                                        {0x1C, "left arrow", true},
                                        {0x1D, "right arrow", true},
                                        {0x7F, "delete", true},
                                        {0x22, "double quote", false},
                                        {0x2B, "+", false},
                                        {0x2C, ",", false},
                                        {0x3B, ";", false},
                                        {0x3C, "<", false},
                                        {0x3E, ">", false},
                                        {0x3F, "?", false},
                                        {0x5B, "[", false},
                                        {0x5D, "]", false},
                                        {0x60, "grave accent", false},
                                        {0x7B, "{", false},
                                        {0x7C, "|", false},
                                        {0x7D, "}", false},
                                        {0x0D, "return", false},
                                        {0x03, "enter", false},
                                        {0x1B, "escape", false},
                                        {0x1E, "up arrow", false},
                                        {0x1F, "down arrow", false},
                                        {0x00, "NUL", false},
                                        {0x80, "first code from 0x80", false},
                                        {(SInt16)0xA5, "bullet", false},
                                        {(SInt16)0xFFFF, "0xFFFF", false}};
  table.insert(table.end(), others.begin(), others.end());
  return table;
}

TEST_F(KeyFilterTest, EmptyFieldPassesAcceptedCodesAndBeepsAtTheRest) {
  ControlRef userID = field(kUserIDFieldID);
  for (const CodeCase& c : codeTable()) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string((UInt16)c.code));
    EXPECT_EQ(passes(userID, c.code), c.accepted);
    EXPECT_EQ(lastBeeps, c.accepted ? 0u : 1u);
  }
}

TEST_F(KeyFilterTest, NoCodeOutsideTheTableIsAccepted) {
  std::set<UInt16> accepted;
  for (const CodeCase& c : codeTable())
    if (c.accepted) accepted.insert((UInt16)c.code);
  ASSERT_EQ(accepted.size(), 87u);

  ControlRef userID = field(kUserIDFieldID);
  for (UInt32 code = 0; code <= 0xFFFF; code++) {
    bool passed = passes(userID, (SInt16)(UInt16)code);
    if (passed != (accepted.count((UInt16)code) == 1)) ADD_FAILURE() << "code " << code;
  }
}

TEST_F(KeyFilterTest, TallydexFieldTakes32CharactersThenOnlyEditingKeys) {
  ControlRef userID = field(kUserIDFieldID);
  ControlKeyFilterUPP filter = NewControlKeyFilterUPP(accountKeyFilter);
  SetControlData(userID, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(filter), &filter);

  platform::driver::typeText(userID, std::string(33, 'k'));
  EXPECT_EQ(platform::driver::readControl(userID).text, std::string(32, 'k'));
  EXPECT_EQ(beepsTaken(), 1u);

  for (SInt16 editing : {0x08, 0x7F, 0x1C, 0x1D}) {
    EXPECT_TRUE(passes(userID, editing)) << editing;
    EXPECT_EQ(lastBeeps, 0u);
  }
}

struct LimitCase {
  const char* name;
  SInt32 mode;
  SInt32 number;
  size_t length;  // bytes already in the field
  SInt16 selStart;
  SInt16 selEnd;  // -1: caret at the end of the text
  SInt16 code;
  bool passes;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class KeyFilterLimitTest : public KeyFilterTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(KeyFilterLimitTest, FullFieldTakesOnlyEditingKeys) {
  const LimitCase& c = GetParam();
  context_.accountingMode = c.mode;
  ControlRef control = field(c.number, std::string(c.length, 'x'), c.selStart, c.selEnd);
  EXPECT_EQ(passes(control, c.code), c.passes);
  EXPECT_EQ(lastBeeps, c.passes ? 0u : 1u);
}

const SInt16 kEnd = -1;
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFilterLimitTest,
    ::testing::Values(
        LimitCase{"Tallydex31Letter", kAccountingTallydex, kUserIDFieldID, 31, kEnd, kEnd, 'a', true},
        LimitCase{"Tallydex32Letter", kAccountingTallydex, kUserIDFieldID, 32, kEnd, kEnd, 'a', false},
        LimitCase{"Tallydex32Backspace", kAccountingTallydex, kUserIDFieldID, 32, kEnd, kEnd, 0x08, true},
        LimitCase{"Tallydex32Delete", kAccountingTallydex, kUserIDFieldID, 32, kEnd, kEnd, 0x7F, true},
        LimitCase{"Tallydex32Left", kAccountingTallydex, kUserIDFieldID, 32, kEnd, kEnd, 0x1C, true},
        LimitCase{"Tallydex32Right", kAccountingTallydex, kUserIDFieldID, 32, kEnd, kEnd, 0x1D, true},
        LimitCase{"TabInFieldNotFull", kAccountingTallydex, kUserIDFieldID, 31, kEnd, kEnd, 0x09, true},
        LimitCase{"TabInFullField", kAccountingTallydex, kUserIDFieldID, 32, kEnd, kEnd, 0x09, false},
        LimitCase{"RefusedCodeInFullField", kAccountingTallydex, kUserIDFieldID, 32, kEnd, kEnd, '+', false},
        LimitCase{"CaretInsideFullField", kAccountingTallydex, kUserIDFieldID, 32, 5, 5, 'a', false},
        LimitCase{"SelectionLiftsTheLimit", kAccountingTallydex, kUserIDFieldID, 32, 3, 4, 'a', true},
        LimitCase{"WholeSelectionLiftsTheLimit", kAccountingTallydex, kUserIDFieldID, 32, 0, 32, 'Z', true},
        LimitCase{"SelectionDoesNotLiftTheCharacterRule", kAccountingTallydex, kUserIDFieldID, 32, 0, 32, ';', false},
        LimitCase{"Extended63Letter", kAccountingExtended, kUserIDFieldID, 63, kEnd, kEnd, 'a', true},
        LimitCase{"Extended64Letter", kAccountingExtended, kUserIDFieldID, 64, kEnd, kEnd, 'a', false},
        LimitCase{"Extended64Backspace", kAccountingExtended, kUserIDFieldID, 64, kEnd, kEnd, 0x08, true},
        LimitCase{"OverLimitAfterModeChange", kAccountingTallydex, kUserIDFieldID, 40, kEnd, kEnd, 'a', false},
        LimitCase{"OverLimitTakesBackspace", kAccountingTallydex, kUserIDFieldID, 40, kEnd, kEnd, 0x08, true},
        LimitCase{"OverLimitWithSelection", kAccountingTallydex, kUserIDFieldID, 40, 0, 9, 'a', true},
        LimitCase{"PanelAccountField", kAccountingTallydex, kAccountIDFieldID, 32, kEnd, kEnd, 'a', false},
        LimitCase{"PanelAccountFieldNotFull", kAccountingTallydex, kAccountIDFieldID, 31, kEnd, kEnd, 'a', true},
        LimitCase{"PromptUserField", kAccountingTallydex, kPromptUserIDFieldID, 32, kEnd, kEnd, 'a', false},
        LimitCase{"PromptUserFieldNotFull", kAccountingTallydex, kPromptUserIDFieldID, 31, kEnd, kEnd, 'a', true},
        LimitCase{"PromptAccountField", kAccountingExtended, kPromptAccountIDFieldID, 64, kEnd, kEnd, 'a', false},
        LimitCase{"PromptAccountFieldNotFull", kAccountingExtended, kPromptAccountIDFieldID, 63, kEnd, kEnd, 'a', true},
        LimitCase{"ModeOffLimitZero", kAccountingOff, kUserIDFieldID, 0, kEnd, kEnd, 'a', false},
        LimitCase{"ModeOffTakesLeftArrow", kAccountingOff, kUserIDFieldID, 0, kEnd, kEnd, 0x1C, true},
        LimitCase{"UnknownModeLimitZero", 7, kUserIDFieldID, 0, kEnd, kEnd, 'a', false},
        LimitCase{"OtherControlLimitZero", kAccountingExtended, 700, 0, kEnd, kEnd, 'a', false},
        LimitCase{"OtherControlTakesDelete", kAccountingExtended, 700, 0, kEnd, kEnd, 0x7F, true},
        LimitCase{"OtherControlWithSelection", kAccountingExtended, 700, 3, 0, 3, 'a', true},
        LimitCase{"ReplacedFieldLimitZero", kAccountingTallydex, kReplacedUserIDFieldID, 0, kEnd, kEnd, 'a', false}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// The signature is not examined: only the number names an identifier field.
TEST_F(KeyFilterTest, OtherSignatureWithAnIdentifierNumberGetsTheLimit) {
  ControlRef control = field(kUserIDFieldID, std::string(31, 'x'));
  ControlID id = {'othr', kUserIDFieldID};
  SetControlID(control, &id);
  EXPECT_TRUE(passes(control, 'a'));
}

// A key with the command key held is judged by its character alone, and nothing but the verdict changes.
TEST_F(KeyFilterTest, KeyCodeAndModifiersAreNeitherReadNorChanged) {
  ControlRef userID = field(kUserIDFieldID);
  SInt16 keyCode = 0x2F;
  SInt16 charCode = 'q';
  EventModifiers modifiers = 0x0100;  // command key
  EXPECT_EQ(accountKeyFilter(userID, &keyCode, &charCode, &modifiers), kControlKeyFilterPassKey);
  EXPECT_EQ(keyCode, 0x2F);
  EXPECT_EQ(modifiers, 0x0100);
  charCode = '?';
  EXPECT_EQ(accountKeyFilter(userID, NULL, &charCode, NULL), kControlKeyFilterBlockKey);
  EXPECT_EQ(beepsTaken(), 1u);
}

// After the newest dialog's Terminate there is no live context; the fields of a dialog still open keep
// the Tallydex limit.
TEST_F(KeyFilterTest, WithoutLiveContextTheTallydexLimitApplies) {
  context_.accountingMode = kAccountingExtended;
  gContext = NULL;
  EXPECT_TRUE(passes(field(kPromptUserIDFieldID, std::string(31, 'x')), 'a'));
  EXPECT_FALSE(passes(field(kPromptUserIDFieldID, std::string(32, 'x')), 'a'));
  EXPECT_TRUE(passes(field(kPromptUserIDFieldID, std::string(32, 'x')), 0x08));
  EXPECT_FALSE(passes(field(700), 'a'));
}

TEST_F(KeyFilterTest, MissingControlOrCharacterIsBlockedWithoutCrashing) {
  SInt16 charCode = 'a';
  EXPECT_EQ(accountKeyFilter(NULL, NULL, &charCode, NULL), kControlKeyFilterBlockKey);
  charCode = 0x08;
  EXPECT_EQ(accountKeyFilter(NULL, NULL, &charCode, NULL), kControlKeyFilterPassKey);
  EXPECT_EQ(accountKeyFilter(field(kUserIDFieldID), NULL, NULL, NULL), kControlKeyFilterBlockKey);
  EXPECT_EQ(beepsTaken(), 2u);
}

}  // namespace
