// Ticket synchronisation: the accounting settings between the context and the print-settings ticket.
#include "settings/sync.h"

#include <string.h>

#include "panel/layout.h"
#include "plugin/controls.h"

namespace {

// The value an SInt32 entry takes when the ticket cannot give it.
const SInt32 kMissingEntryValue = 1;

// Reads a top-level SInt32 entry of ticket; any failure counts as an absent key.
SInt32 readTicketSInt32(PMTicketRef ticket, CFStringRef key) {
  SInt32 value = 0;
  if (PMTicketGetSInt32(ticket, kPMTopLevel, kPMTopLevel, key, &value) != noErr) return kMissingEntryValue;
  return value;
}

// Reads a top-level C-string entry of ticket into identifier (an 80-byte field). The field changes only
// when the ticket gives a value that fits, so an absent entry, or one too long for the field, leaves the
// identifier as it was.
void readTicketIdentifier(PMTicketRef ticket, CFStringRef key, char* identifier) {
  char value[kIdentifierFieldSize];
  if (PMTicketGetCString(ticket, kPMTopLevel, kPMTopLevel, key, sizeof(value), CFStringGetSystemEncoding(), value) !=
      noErr)
    return;
  value[sizeof(value) - 1] = '\0';
  memcpy(identifier, value, sizeof(value));
}

// Writes identifier (an 80-byte field) as a top-level C-string entry, never reading past the field.
void writeTicketIdentifier(PMTicketRef ticket, CFStringRef key, const char* identifier) {
  char value[kIdentifierFieldSize];
  size_t length = strnlen(identifier, sizeof(value) - 1);
  memcpy(value, identifier, length);
  value[length] = '\0';
  PMTicketSetCString(ticket, kTicketClientID, key, value, false);
}

// Sets the value of the dialog window's control id, if it has one; control values are 16 bits wide.
void setFoundControlValue(WindowRef window, SInt32 id, SInt32 value) {
  ControlRef control = accountingControl(window, id);
  if (control) SetControlValue(control, (SInt16)value);
}

// Refreshes identifier (an 80-byte field) from the text of the dialog window's field id: at most 79
// bytes, then a NUL. A field that is missing or gives no text leaves the identifier as it was.
void refreshIdentifierFromField(WindowRef window, SInt32 id, char* identifier) {
  ControlRef field = accountingControl(window, id);
  if (!field) return;
  char text[kIdentifierFieldSize];
  Size actualSize = 0;
  if (GetControlData(field, kControlEntireControl, kControlEditTextTextTag, sizeof(text) - 1, text, &actualSize) !=
      noErr)
    return;
  // The actual size is the whole text's, which may exceed what the buffer took.
  Size length = actualSize;
  if (length < 0) length = 0;
  if (length > (Size)sizeof(text) - 1) length = sizeof(text) - 1;
  text[length] = '\0';
  memcpy(identifier, text, (size_t)length + 1);
}

// Writes the context into the ticket; the result is the status of the mode entry's write.
OSStatus saveSettings(AccountingContext* context, WindowRef window, PMTicketRef ticket) {
  OSStatus status =
      PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyAccountingMode, context->accountingMode, false);
  if (context->promptAtPrint == 0) {
    if (window) {
      refreshIdentifierFromField(window, kUserIDFieldID, context->defaultUserID);
      refreshIdentifierFromField(window, kAccountIDFieldID, context->defaultAccountID);
    }
    writeTicketIdentifier(ticket, kTicketKeyUserID, context->defaultUserID);
    writeTicketIdentifier(ticket, kTicketKeyAccountID, context->defaultAccountID);
  } else {
    // The identifiers captured when the user pressed Print; empty until then.
    writeTicketIdentifier(ticket, kTicketKeyUserID, context->userID);
    writeTicketIdentifier(ticket, kTicketKeyAccountID, context->accountID);
  }
  PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyPromptAtPrint, context->promptAtPrint, false);
  PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyMaskUserID, context->maskUserID, false);
  PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyMaskAccountID, context->maskAccountID, false);
  PMTicketSetSInt32(ticket, kTicketClientID, kTicketKeyAccountType, context->accountType, false);
  return status;
}

// Reads the ticket into the context and the panel, then lays the panel out again.
void restoreSettings(AccountingContext* context, WindowRef window, PMTicketRef ticket) {
  context->accountingMode = readTicketSInt32(ticket, kTicketKeyAccountingMode);
  setFoundControlValue(window, kModePopupID, context->accountingMode);

  context->promptAtPrint = readTicketSInt32(ticket, kTicketKeyPromptAtPrint);
  ControlRef radio = accountingControl(window, context->promptAtPrint != 0 ? kPromptRadioID : kDefaultsRadioID);
  if (radio) SetControlValue(radio, 1);

  context->maskUserID = readTicketSInt32(ticket, kTicketKeyMaskUserID);
  setFoundControlValue(window, kMaskUserIDCheckboxID, context->maskUserID);
  context->maskAccountID = readTicketSInt32(ticket, kTicketKeyMaskAccountID);
  setFoundControlValue(window, kMaskAccountIDCheckboxID, context->maskAccountID);
  context->accountType = readTicketSInt32(ticket, kTicketKeyAccountType);
  setFoundControlValue(window, kAccountTypePopupID, context->accountType);

  if (context->promptAtPrint == 0) {
    readTicketIdentifier(ticket, kTicketKeyUserID, context->defaultUserID);
    readTicketIdentifier(ticket, kTicketKeyAccountID, context->defaultAccountID);
    // Through the references the panel stored: before it is built they are null and only the context
    // changes.
    setIdentifierText(context->userIDField, context->defaultUserID);
    setIdentifierText(context->accountIDField, context->defaultAccountID);
  }

  setControls(context);
}

}  // namespace

// Fetches the ticket that session keeps under key ("PMPrintSettingsTicket" or "PMPrinterInfoTicket") into
// *ticket; -30891 when the session has none.
OSStatus GetTicketFromSession(PMPrintSession session, CFStringRef key, PMTicketRef* ticket) {
  if (!ticket) return kAccountingNoTicketErr;
  CFTypeRef data = NULL;
  if (PMSessionGetDataFromSession(session, key, &data) != noErr || !data) return kAccountingNoTicketErr;
  // Session data is the session's; it is read, not retained.
  if (CFGetTypeID(data) != CFNumberGetTypeID()) return kAccountingNoTicketErr;
  SInt32 reference = 0;
  if (!CFNumberGetValue((CFNumberRef)data, kCFNumberSInt32Type, &reference)) return kAccountingNoTicketErr;
  *ticket = reference;
  return noErr;
}

// Saves the context into the session's print-settings ticket (direction 0) or restores it from there
// (direction 1); any other direction does nothing.
OSStatus Sync(PMPDEContext pdeContext, PMPrintSession session, Boolean restore) {
  AccountingContext* context = (AccountingContext*)pdeContext;
  if (!context || !session) return kAccountingSyncParamErr;

  WindowRef window = context->userPane ? GetControlOwner(context->userPane) : NULL;

  PMTicketRef ticket = 0;
  OSStatus status = GetTicketFromSession(session, kPrintSettingsTicketKey, &ticket);
  if (status != noErr) return status;

  if (restore == 0) return saveSettings(context, window, ticket);
  if (restore == 1) restoreSettings(context, window, ticket);
  return noErr;
}
