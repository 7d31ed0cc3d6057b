// The check made when Print is pressed with accounting on: either a modal window asks for the
// identifiers, or the default identifiers typed in the panel must be there. Its result decides
// whether the dialog prints.
#include "prompt/gather.h"

#include <string.h>

#include "plugin/controls.h"
#include "plugin/scoped_release.h"
#include "prompt/input_events.h"
#include "prompt/key_filter.h"
#include "settings/account_id_rule.h"

namespace {

// What the layout sets gMaxChars to, by mode, for a prompt shown before any panel was laid out.
const Size kTallydexKeptBytes = 12;
const Size kExtendedKeptBytes = 64;

const Size kIdentifierMaxBytes = kIdentifierFieldSize - 1;

const EventTypeSpec kPromptEvents[] = {
    {kEventClassControl, kEventControlHit},
    {kEventClassKeyboard, kEventRawKeyUp},
    {kEventClassCommand, kEventCommandProcess},
};

// What the prompt installs, taken down again when the scope that shows the window ends, on every way
// out. The handler goes before the window, so that no event reaches it for a window being disposed of.
struct PromptWindow {
  AccountingContext* context;
  WindowRef window;
  EventHandlerUPP handlerUPP;
  EventHandlerRef handlerRef;
  ControlKeyFilterUPP keyFilterUPP;

  explicit PromptWindow(AccountingContext* shownFor)
      : context(shownFor), window(NULL), handlerUPP(NULL), handlerRef(NULL), keyFilterUPP(NULL) {}
  ~PromptWindow() {
    if (handlerRef != NULL) RemoveEventHandler(handlerRef);
    if (handlerUPP != NULL) DisposeEventHandlerUPP(handlerUPP);
    if (keyFilterUPP != NULL) DisposeControlKeyFilterUPP(keyFilterUPP);
    if (window != NULL) DisposeWindow(window);
    context->promptWindow = NULL;
  }
  PromptWindow(const PromptWindow&) = delete;
  PromptWindow& operator=(const PromptWindow&) = delete;
};

// What OK confirmed: the bytes read from each field, each followed by a zero byte.
struct PromptAnswer {
  char user[kIdentifierFieldSize];
  size_t userLength;
  char account[kIdentifierFieldSize];
  size_t accountLength;
};

enum PromptOutcome { kPromptNotShown, kPromptCancelled, kPromptConfirmed };

// Copies an identifier, cut to what an identifier field holds and always terminated, also from a source
// that lost its terminating zero.
void copyIdentifier(char* destination, const char* source) {
  size_t length = strnlen(source, kIdentifierMaxBytes);
  memmove(destination, source, length);
  destination[length] = '\0';
}

bool hasControlCharacter(const char* identifier, size_t length) {
  for (size_t i = 0; i < length; i++) {
    if (isControlCharacter((unsigned char)identifier[i])) return true;
  }
  return false;
}

// Whether the bytes of an identifier can go with a job: no control character, and not blanks alone,
// which name nobody, as an empty identifier does.
bool identifierUsable(const char* identifier, size_t length) {
  if (hasControlCharacter(identifier, length)) return false;
  for (size_t i = 0; i < length; i++) {
    if (identifier[i] != ' ') return true;
  }
  return false;
}

// Hides the nib's field under hiddenNumber and puts a password field with its bounds and font style in
// its place under the field's own number. Returns the new field, or NULL when none could be made.
ControlRef replaceWithPasswordField(WindowRef window, ControlRef field, SInt32 number, SInt32 hiddenNumber) {
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(field, &bounds);
  ControlFontStyleRec style;
  memset(&style, 0, sizeof(style));
  GetControlData(field, kControlEntireControl, kControlFontStyleTag, sizeof(style), &style, NULL);

  ControlID hiddenID = {kAccountingControlSignature, hiddenNumber};
  SetControlID(field, &hiddenID);
  HideControl(field);

  ControlRef password = NULL;
  if (CreateEditTextControl(window, &bounds, CFSTR(""), true, false, &style, &password) != noErr || password == NULL)
    return NULL;
  ControlID passwordID = {kAccountingControlSignature, number};
  SetControlID(password, &passwordID);
  return password;
}

// Reads at most limit bytes of a prompt field into an identifier field; an unreadable field gives an
// empty identifier. Returns the number of bytes read, which a zero byte among them would hide.
size_t readPromptField(ControlRef field, SInt32 masked, Size limit, char* identifier) {
  ResType tag = masked != 0 ? kControlEditTextPasswordTag : kControlEditTextTextTag;
  Size length = 0;
  if (GetControlData(field, kControlEntireControl, tag, limit, identifier, &length) != noErr) length = 0;
  // The platform may report the whole text's length; only what fitted was copied.
  if (length > limit) length = limit;
  if (length < 0) length = 0;
  identifier[length] = '\0';
  return (size_t)length;
}

// After OK: the identifiers that the mode and account type ask for must be usable, and an account ID
// that is not asked for must at least carry no control character, since the ticket still gets it.
bool promptAnswerUsable(const AccountingContext* context, const PromptAnswer* answer) {
  if (!identifierUsable(answer->user, answer->userLength)) return false;
  if (accountIDRequired(context->accountingMode, context->accountType))
    return identifierUsable(answer->account, answer->accountLength);
  return !hasControlCharacter(answer->account, answer->accountLength);
}

void showCancelAlert(const AccountingContext* context) {
  ScopedRelease<CFStringRef> message(
      CFBundleCopyLocalizedString(context->bundle, kCancelAlertKey, kCancelAlertKey, NULL));
  DialogRef alert = NULL;
  if (CreateStandardAlert(kAlertStopAlert, message.get(), NULL, NULL, &alert) == noErr && alert != NULL) {
    DialogItemIndex itemHit = 0;
    RunStandardAlert(alert, NULL, &itemHit);
  }
}

// Shows the prompt window and runs its modal loop. On OK, *answer receives the fields; when the loop
// ends otherwise, *loopStatus is what it returned. The window and all it was given are gone on return.
PromptOutcome runPrompt(AccountingContext* context, PromptAnswer* answer, OSStatus* loopStatus) {
  IBNibRef nib = NULL;
  if (CreateNibReferenceWithCFBundle(context->bundle, kAccountingNibName, &nib) != noErr || nib == NULL)
    return kPromptNotShown;

  PromptWindow prompt(context);
  CFStringRef windowName =
      context->accountingMode == kAccountingTallydex ? kTallydexPromptWindowName : kExtendedPromptWindowName;
  OSStatus status = CreateWindowFromNib(nib, windowName, &prompt.window);
  DisposeNibReference(nib);
  if (status != noErr || prompt.window == NULL) return kPromptNotShown;
  context->promptWindow = prompt.window;
  WindowRef window = prompt.window;

  // Without its handler the window could never be answered; it is given up before it is shown.
  prompt.handlerUPP = NewEventHandlerUPP(accountingInputEventHandler);
  if (InstallEventHandler(GetWindowEventTarget(window), prompt.handlerUPP,
                          sizeof(kPromptEvents) / sizeof(kPromptEvents[0]), kPromptEvents, context,
                          &prompt.handlerRef) != noErr) {
    prompt.handlerRef = NULL;
    return kPromptNotShown;
  }

  ControlRef userField = accountingControl(window, kPromptUserIDFieldID);
  ControlRef accountField = accountingControl(window, kPromptAccountIDFieldID);

  // A masked identifier is never typed into a field that shows it; without a password field there is no
  // prompt.
  if (context->maskUserID != 0) {
    userField = replaceWithPasswordField(window, userField, kPromptUserIDFieldID, kReplacedUserIDFieldID);
    if (userField == NULL) return kPromptNotShown;
  }
  if (context->maskAccountID != 0) {
    accountField = replaceWithPasswordField(window, accountField, kPromptAccountIDFieldID, kReplacedAccountIDFieldID);
    if (accountField == NULL) return kPromptNotShown;
  }

  // The popup starts at the context's account type. Only the Tallydex window offers the choice of a type
  // that charges the user alone, so only there does the account ID start disabled, where the job needs
  // none; any other window asks for it as the extended one does.
  ControlRef typePopup = accountingControl(window, kPromptAccountTypePopupID);
  if (typePopup != NULL) SetControl32BitValue(typePopup, context->accountType);
  if (context->accountingMode == kAccountingTallydex &&
      !accountIDRequired(context->accountingMode, context->accountType)) {
    DisableControl(accountField);
    DisableControl(accountingControl(window, kPromptAccountIDLabelID));
  }

  SetKeyboardFocus(window, userField, kControlFocusNextPart);

  prompt.keyFilterUPP = NewControlKeyFilterUPP(accountKeyFilter);
  SetControlData(userField, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(prompt.keyFilterUPP),
                 &prompt.keyFilterUPP);
  SetControlData(accountField, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(prompt.keyFilterUPP),
                 &prompt.keyFilterUPP);

  DisableControl(accountingControl(window, kPromptOKButtonID));

  ShowWindow(window);
  *loopStatus = RunAppModalLoopForWindow(window);

  // Only OK and Cancel end the loop; a loop that failed counts as Cancel, since nobody confirmed what the
  // fields hold.
  if (context->cancelled || *loopStatus != noErr) return kPromptCancelled;

  Size limit = promptFieldByteLimit(context);
  answer->userLength = readPromptField(userField, context->maskUserID, limit, answer->user);
  answer->accountLength = readPromptField(accountField, context->maskAccountID, limit, answer->account);
  return kPromptConfirmed;
}

OSStatus promptForIdentifiers(AccountingContext* context) {
  PromptAnswer answer;
  OSStatus loopStatus = noErr;
  PromptOutcome outcome = runPrompt(context, &answer, &loopStatus);
  if (outcome == kPromptNotShown) return noErr;
  // Text pasted past the key filter, or blanks alone, gives no identifier a job can carry: the prompt
  // ends as a cancelled one does, and the identifiers captured before stay.
  if (outcome == kPromptConfirmed && promptAnswerUsable(context, &answer)) {
    memcpy(context->userID, answer.user, answer.userLength + 1);
    memcpy(context->accountID, answer.account, answer.accountLength + 1);
    return eventNotHandledErr;
  }
  showCancelAlert(context);
  // Whatever the loop reported, a cancelled prompt must not let the dialog print.
  return loopStatus == eventNotHandledErr ? noErr : loopStatus;
}

// What the default check found in an identifier; each thing wrong has a notice of its own.
enum IdentifierState { kIdentifierPresent, kIdentifierMissing, kIdentifierBadCharacters, kIdentifierTooLong };

// A control character among a string's units: in UTF-16 those are the same codes as in ASCII. Looked
// for before conversion, since a zero unit would end the converted C string early.
bool stringHasControlCharacter(CFStringRef text) {
  CFIndex length = CFStringGetLength(text);
  for (CFIndex i = 0; i < length; i++) {
    UniChar unit = CFStringGetCharacterAtIndex(text, i);
    if (isControlCharacter(unit)) return true;
  }
  return false;
}

// What a stored identifier is worth: its bytes were an identifier once, so only what the ticket may
// have brought in is looked for.
IdentifierState storedIdentifierState(const char* identifier) {
  size_t length = strnlen(identifier, kIdentifierMaxBytes);
  if (hasControlCharacter(identifier, length)) return kIdentifierBadCharacters;
  return identifierUsable(identifier, length) ? kIdentifierPresent : kIdentifierMissing;
}

// Refreshes a default identifier from its panel field. A field that yields no string leaves the stored
// identifier to decide; text that is no usable identifier, or does not convert into an identifier
// field, is bad and leaves the stored identifier alone.
IdentifierState readDefaultIdentifier(ControlRef field, char* identifier) {
  CFStringRef copied = NULL;
  if (GetControlData(field, kControlEntireControl, kControlEditTextCFStringTag, sizeof(copied), &copied, NULL) != noErr)
    copied = NULL;
  ScopedRelease<CFStringRef> text(copied);
  if (text.get() == NULL) return storedIdentifierState(identifier);
  CFIndex length = CFStringGetLength(text.get());
  if (length == 0) return kIdentifierMissing;
  if (stringHasControlCharacter(text.get())) return kIdentifierBadCharacters;

  // Measured before it is converted, so that a character the system encoding lacks is told from a
  // text that is only too long for an identifier field (the field itself takes far more).
  CFIndex bytes = 0;
  CFStringEncoding encoding = CFStringGetSystemEncoding();
  if (CFStringGetBytes(text.get(), CFRangeMake(0, length), encoding, 0, false, NULL, 0, &bytes) != length)
    return kIdentifierBadCharacters;
  if (bytes > (CFIndex)kIdentifierMaxBytes) return kIdentifierTooLong;
  char converted[kIdentifierFieldSize];
  if (!CFStringGetCString(text.get(), converted, sizeof(converted), encoding)) return kIdentifierBadCharacters;
  if (!identifierUsable(converted, strlen(converted))) return kIdentifierMissing;
  copyIdentifier(identifier, converted);
  return kIdentifierPresent;
}

// The notice's message for what is wrong. A table that lacks the key of the particular fault gives the
// message for missing identifiers, as a table older than that key would.
CFStringRef copyDefaultsNoticeMessage(CFBundleRef bundle, IdentifierState state) {
  CFStringRef general = CFBundleCopyLocalizedString(bundle, kBadDefaultCodesKey, kBadDefaultCodesKey, NULL);
  CFStringRef key = NULL;
  if (state == kIdentifierBadCharacters) key = kBadDefaultCodeCharactersKey;
  if (state == kIdentifierTooLong) key = kDefaultCodeTooLongKey;
  if (key == NULL || general == NULL) return general;
  CFStringRef particular = CFBundleCopyLocalizedString(bundle, key, general, NULL);
  CFRelease(general);
  return particular;
}

OSStatus checkDefaultIdentifiers(AccountingContext* context) {
  bool accountRequired = accountIDRequired(context->accountingMode, context->accountType);
  IdentifierState user = readDefaultIdentifier(context->userIDField, context->defaultUserID);
  IdentifierState account = kIdentifierPresent;
  if (accountRequired) account = readDefaultIdentifier(context->accountIDField, context->defaultAccountID);

  if (user != kIdentifierPresent || account != kIdentifierPresent) {
    // One notice says one thing: what is wrong with the user ID, else with the account ID.
    IdentifierState wrong = user != kIdentifierPresent ? user : account;
    ScopedRelease<CFStringRef> header(
        CFBundleCopyLocalizedString(context->bundle, kTitleStringKey, kTitleStringKey, NULL));
    ScopedRelease<CFStringRef> message(copyDefaultsNoticeMessage(context->bundle, wrong));
    CFUserNotificationDisplayNotice(0, kCFUserNotificationStopAlertLevel, NULL, NULL, NULL, header.get(), message.get(),
                                    NULL);
    return noErr;
  }
  copyIdentifier(context->userID, context->defaultUserID);
  if (accountRequired) copyIdentifier(context->accountID, context->defaultAccountID);
  return eventNotHandledErr;
}

}  // namespace

bool isControlCharacter(UInt16 code) { return code < 0x20 || code == 0x7F; }

Size promptFieldByteLimit(const AccountingContext* context) {
  Size limit = gMaxChars;
  if (limit <= 0 && context != NULL) {
    if (context->accountingMode == kAccountingTallydex) limit = kTallydexKeptBytes;
    if (context->accountingMode == kAccountingExtended) limit = kExtendedKeptBytes;
  }
  if (limit < 0) limit = 0;
  if (limit > kIdentifierMaxBytes) limit = kIdentifierMaxBytes;
  return limit;
}

// gatherAccountingInformation: the print-time check, run by the Print button's hit with accounting on.
// context: input and output; userID and accountID receive the identifiers, and the default-check branch
// refreshes defaultUserID and defaultAccountID from the panel.
// Returns eventNotHandledErr to let the dialog print; noErr, or the modal loop's status after Cancel, to
// keep it open; kAccountingNoContextErr for no context.
OSStatus gatherAccountingInformation(AccountingContext* context) {
  if (context == NULL) return kAccountingNoContextErr;
  if (context->promptAtPrint != 0) return promptForIdentifiers(context);
  return checkDefaultIdentifiers(context);
}
