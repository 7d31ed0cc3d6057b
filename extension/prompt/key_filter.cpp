// Which keystrokes reach the four identifier fields: a length limit by accounting mode, then a fixed
// set of accepted characters. A key turned away beeps.
#include "prompt/key_filter.h"

namespace {

// Bytes of text the identifier fields take by keystroke, by scheme.
const Size kTallydexTypedLimit = 32;
const Size kExtendedTypedLimit = 64;
// With no live context the dialog's scheme is unknown; the tighter scheme's limit keeps the fields
// usable without ever taking more than either scheme allows.
const Size kUnknownModeTypedLimit = kTallydexTypedLimit;

const SInt16 kRefusedKeyBeep = 10;

// The punctuation an identifier may hold; letters and digits are accepted as ranges.
const UInt16 kAcceptedPunctuation[] = {' ', '!', '#', '$', '%', '&', '\'', '(', ')', '*',
                                       '-', '.', '/', ':', '=', '@', '\\', '^', '_', '~'};

bool isEditingKey(UInt16 code) {
  return code == kBackspaceCharCode || code == kDeleteCharCode || code == kLeftArrowCharCode ||
         code == kRightArrowCharCode;
}

bool isAcceptedCode(UInt16 code) {
  if ((code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')) return true;
  if (isEditingKey(code) || code == kTabCharCode) return true;
  for (size_t i = 0; i < sizeof(kAcceptedPunctuation) / sizeof(kAcceptedPunctuation[0]); i++)
    if (kAcceptedPunctuation[i] == code) return true;
  return false;
}

bool isIdentifierField(SInt32 number) {
  return number == kUserIDFieldID || number == kAccountIDFieldID || number == kPromptUserIDFieldID ||
         number == kPromptAccountIDFieldID;
}

// The typed-length limit of control under the mode of the most recent live context.
Size typedLimit(ControlRef control) {
  ControlID id = {0, 0};
  if (GetControlID(control, &id) != noErr || !isIdentifierField(id.id)) return 0;
  // Terminate clears gContext when it frees the record it designates, so a non-null gContext is live.
  if (gContext == NULL) return kUnknownModeTypedLimit;
  if (gContext->accountingMode == kAccountingTallydex) return kTallydexTypedLimit;
  if (gContext->accountingMode == kAccountingExtended) return kExtendedTypedLimit;
  return 0;
}

}  // namespace

// accountKeyFilter: the key filter of the identifier fields 302, 304, 501 and 503.
// control: input, the focused field. charCode: input, the only argument read; keyCode and modifiers
// are neither read nor changed. Returns kControlKeyFilterPassKey to let the key through, or
// kControlKeyFilterBlockKey after a beep.
ControlKeyFilterResult accountKeyFilter(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                        EventModifiers* modifiers) {
  (void)keyCode;
  (void)modifiers;
  if (charCode == NULL) {
    SysBeep(kRefusedKeyBeep);
    return kControlKeyFilterBlockKey;
  }
  UInt16 code = (UInt16)*charCode;

  Size limit = typedLimit(control);

  ControlEditTextSelectionRec selection = {0, 0};
  if (GetControlData(control, kControlEntireControl, kControlEditTextSelectionTag, sizeof(selection), &selection,
                     NULL) != noErr) {
    selection.selStart = 0;
    selection.selEnd = 0;
  }

  Size length = 0;
  if (GetControlDataSize(control, kControlEntireControl, kControlEditTextTextTag, &length) != noErr) length = 0;

  // A typed character replaces a selection, so only an empty selection makes the field full.
  bool full = length >= limit && selection.selEnd == selection.selStart;
  if (full && !isEditingKey(code)) {
    SysBeep(kRefusedKeyBeep);
    return kControlKeyFilterBlockKey;
  }

  if (!isAcceptedCode(code)) {
    SysBeep(kRefusedKeyBeep);
    return kControlKeyFilterBlockKey;
  }
  return kControlKeyFilterPassKey;
}
