// The panel's one event handler. It is installed on the dialog window for commands, on the panel's
// content pane for hits on the panel's controls, and on the Print button; each installation hands it
// the AccountingContext.
#include "panel/events.h"

#include <string.h>

#include "panel/help.h"
#include "panel/layout.h"
#include "plugin/controls.h"
#include "prompt/gather.h"

namespace {

// Records a hit on one of the panel's own controls, by its number; the hit itself goes on.
void recordPanelHit(AccountingContext* context, SInt32 id, SInt32 value) {
  switch (id) {
    case kModePopupID:
      context->accountingMode = value;
      setControls(context);
      break;
    case kAccountTypePopupID:
      context->accountType = value;
      setControls(context);
      break;
    case kPromptRadioID:
      context->promptAtPrint = 1;
      SetControlValue(context->defaultsRadio, 0);
      setControls(context);
      break;
    case kDefaultsRadioID:
      context->promptAtPrint = 0;
      SetControlValue(context->promptRadio, 0);
      setControls(context);
      // Choosing the defaults shows the stored defaults again, replacing what was typed since.
      setIdentifierText(context->userIDField, context->defaultUserID);
      setIdentifierText(context->accountIDField, context->defaultAccountID);
      break;
    case kMaskUserIDCheckboxID:
      context->maskUserID = value;
      break;
    case kMaskAccountIDCheckboxID:
      context->maskAccountID = value;
      break;
    default:
      break;
  }
}

// A control hit: the Print button runs the print-time check when accounting is on; the panel's
// controls record the choice and let the hit go on.
OSStatus handleControlHit(AccountingContext* context, EventRef event) {
  ControlRef control = NULL;
  (void)GetEventParameter(event, kEventParamDirectObject, typeControlRef, NULL, sizeof(control), NULL, &control);
  if (control == NULL) return eventNotHandledErr;
  ControlID id = {0, 0};
  (void)GetControlID(control, &id);

  if (control == context->defaultButton) {
    // The check's result decides: eventNotHandledErr prints, anything else keeps the dialog open.
    if (context->accountingMode > kAccountingOff) return gatherAccountingInformation(context);
    return eventNotHandledErr;
  }
  // Hits on other panels' controls pass through untouched.
  if (id.signature != (OSType)kAccountingControlSignature) return eventNotHandledErr;

  SInt32 value = (SInt16)GetControlValue(control);
  recordPanelHit(context, id.id, value);
  return eventNotHandledErr;
}

// A command: the panel's help button asks for the accounting page of the help book.
OSStatus handleCommand(AccountingContext* context, EventRef event) {
  HICommand command;
  memset(&command, 0, sizeof(command));
  (void)GetEventParameter(event, kEventParamDirectObject, typeHICommand, NULL, sizeof(command), NULL, &command);
  if (command.commandID == (UInt32)kAccountingHelpCommand)
    return DisplayHelp(context->helpBundle, kAccountingHelpPage, NULL);
  return eventNotHandledErr;
}

}  // namespace

// accountingEventHandler: the panel's choices, its help command and the Print button's hit.
// userData: the AccountingContext. Returns eventNotHandledErr for every event it leaves to others, the
// print-time check's result for a Print hit with accounting on, and the help's status for 'help'.
OSStatus accountingEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
  (void)callRef;
  AccountingContext* context = (AccountingContext*)userData;
  if (context == NULL || event == NULL) return eventNotHandledErr;

  UInt32 eventClass = GetEventClass(event);
  UInt32 eventKind = GetEventKind(event);
  if (eventClass == kEventClassControl && eventKind == kEventControlHit) return handleControlHit(context, event);
  if (eventClass == kEventClassCommand && eventKind == kEventCommandProcess) return handleCommand(context, event);
  return eventNotHandledErr;
}
