// The prompt window's events: OK and Cancel end the modal loop, the account type popup decides
// whether an account ID is asked for, each key release decides whether OK can be pressed, and the
// help button opens the accounting page.
#include "prompt/input_events.h"

#include <string.h>

#include "panel/help.h"
#include "plugin/controls.h"
#include "prompt/gather.h"
#include "settings/account_id_rule.h"

namespace {

// Bytes of a prompt field, up to what OK would keep of it. A password field is read through its clear
// text, the one that OK keeps.
Size promptTextLength(const AccountingContext* context, SInt32 number, SInt32 masked) {
  ControlRef field = accountingControl(context->promptWindow, number);
  char scratch[kIdentifierFieldSize];
  Size length = 0;
  ResType tag = masked != 0 ? kControlEditTextPasswordTag : kControlEditTextTextTag;
  if (GetControlData(field, kControlEntireControl, tag, promptFieldByteLimit(context), scratch, &length) != noErr)
    return 0;
  return length;
}

// OK may be pressed once the identifiers that the mode and account type ask for have been typed.
void updateOKButton(const AccountingContext* context) {
  Size userLength = promptTextLength(context, kPromptUserIDFieldID, context->maskUserID);
  bool accountRequired = accountIDRequired(context->accountingMode, context->accountType);
  Size accountLength = 0;
  if (accountRequired) accountLength = promptTextLength(context, kPromptAccountIDFieldID, context->maskAccountID);

  ControlRef ok = accountingControl(context->promptWindow, kPromptOKButtonID);
  if (userLength > 0 && (!accountRequired || accountLength > 0))
    EnableControl(ok);
  else
    DisableControl(ok);
}

// A type that carries no account ID empties and disables its field, and OK needs nothing more. A type
// that asks for one makes OK wait for the next key release to look at both fields.
void accountTypeChosen(AccountingContext* context, ControlRef popup) {
  WindowRef window = context->promptWindow;
  context->accountType = GetControl32BitValue(popup);
  if (!accountIDRequired(context->accountingMode, context->accountType)) {
    ControlRef field = accountingControl(window, kPromptAccountIDFieldID);
    CFStringRef empty = CFSTR("");
    ResType tag = context->maskAccountID != 0 ? kControlEditTextPasswordCFStringTag : kControlEditTextCFStringTag;
    SetControlData(field, kControlEntireControl, tag, sizeof(empty), &empty);
    DisableControl(field);
    DisableControl(accountingControl(window, kPromptAccountIDLabelID));
    EnableControl(accountingControl(window, kPromptOKButtonID));
  } else {
    EnableControl(accountingControl(window, kPromptAccountIDLabelID));
    EnableControl(accountingControl(window, kPromptAccountIDFieldID));
    DisableControl(accountingControl(window, kPromptOKButtonID));
  }
}

OSStatus controlHit(AccountingContext* context, EventRef event) {
  ControlRef control = NULL;
  if (GetEventParameter(event, kEventParamDirectObject, typeControlRef, NULL, sizeof(control), NULL, &control) != noErr)
    return eventNotHandledErr;
  ControlID id = {0, 0};
  if (GetControlID(control, &id) != noErr || id.signature != kAccountingControlSignature) return eventNotHandledErr;

  switch (id.id) {
    case kPromptOKButtonID:
      context->cancelled = false;
      QuitAppModalLoopForWindow(context->promptWindow);
      break;
    case kPromptCancelButtonID:
      context->cancelled = true;
      QuitAppModalLoopForWindow(context->promptWindow);
      break;
    case kPromptAccountTypePopupID:
      accountTypeChosen(context, control);
      break;
    default:
      break;
  }
  // OK and Cancel go on to the platform's own handling too.
  return eventNotHandledErr;
}

OSStatus commandProcess(AccountingContext* context, EventRef event) {
  HICommand command;
  memset(&command, 0, sizeof(command));
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, NULL, sizeof(command), NULL, &command);
  if (command.commandID == kPromptHelpCommand) return DisplayHelp(context->helpBundle, kAccountingHelpPage, NULL);
  return eventNotHandledErr;
}

}  // namespace

// accountingInputEventHandler: the prompt window's handler of control hits, key releases and commands.
// event: input. userData: input and output, the AccountingContext; cancelled and accountType are set.
// Returns DisplayHelp's status for the help command, eventNotHandledErr for everything else.
OSStatus accountingInputEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
  (void)callRef;
  AccountingContext* context = (AccountingContext*)userData;
  if (context == NULL) return eventNotHandledErr;

  UInt32 eventClass = GetEventClass(event);
  UInt32 eventKind = GetEventKind(event);

  if (eventClass == kEventClassCommand && eventKind == kEventCommandProcess) return commandProcess(context, event);
  if (eventClass == kEventClassControl && eventKind == kEventControlHit) return controlHit(context, event);
  // Every release counts, also of a key the key filter turned away, whichever control has the focus.
  if (eventClass == kEventClassKeyboard && eventKind == kEventRawKeyUp) updateOKButton(context);
  return eventNotHandledErr;
}
