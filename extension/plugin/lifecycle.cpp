// The per-dialog record from the printing system's first call to its last: Prologue makes it, Close
// takes the panel's command handler down each time the panel goes to the back, Terminate frees it.
#include "plugin/lifecycle.h"

#include <stdlib.h>

#include "images/image_import_manager.h"

AccountingContext* gContext = NULL;

// Prologue: creates the dialog's record and tells the printing system who the extension is.
// All arguments are outputs: the new record, the creator code, the user option kind, the panel title
// (owned by the record), and the panel's maximum horizontal and vertical sizes.
// Returns noErr; kAccountingNoContextErr when the record cannot be allocated and paramErr when an
// output is missing, both writing no output.
OSStatus Prologue(PMPDEContext* context, OSType* creator, CFStringRef* userOptionKind, CFStringRef* title, UInt32* maxH,
                  UInt32* maxV) {
  if (context == NULL || creator == NULL || userOptionKind == NULL || title == NULL || maxH == NULL || maxV == NULL)
    return paramErr;

  AccountingContext* record = (AccountingContext*)calloc(1, sizeof(AccountingContext));
  if (record == NULL) return kAccountingNoContextErr;
  record->accountingMode = kAccountingOff;
  record->accountType = 1;
  record->bundle = CFBundleGetBundleWithIdentifier(kAccountingBundleID);

  gContext = record;
  *context = record;
  *maxH = kAccountingMaxH;
  *maxV = kAccountingMaxV;

  record->title = CFBundleCopyLocalizedString(record->bundle, kTitleStringKey, kTitleStringKey, NULL);
  // Without a title the printing system keeps the one it offered.
  if (record->title != NULL) *title = record->title;

  *userOptionKind = kAccountingUserOptionKind;
  *creator = kAccountingCreator;
  return noErr;
}

// Close: removes the command handler that Open installed when the panel came to the front.
// context: input and output. Returns noErr, kAccountingNoContextErr for no context.
OSStatus Close(PMPDEContext context) {
  AccountingContext* record = (AccountingContext*)context;
  if (record == NULL) return kAccountingNoContextErr;

  if (record->panelHandlerRef != NULL) RemoveEventHandler(record->panelHandlerRef);
  if (record->panelHandlerUPP != NULL) DisposeEventHandlerUPP(record->panelHandlerUPP);
  record->panelHandlerRef = NULL;
  record->panelHandlerUPP = NULL;
  return noErr;
}

// Terminate: removes what is still installed, deletes the image cache and frees the record.
// context: input, freed here. status: input, the printing system's status for the dialog, not used.
// Returns noErr, kAccountingNoContextErr for no context.
OSStatus Terminate(PMPDEContext context, OSStatus status) {
  (void)status;
  AccountingContext* record = (AccountingContext*)context;
  if (record == NULL) return kAccountingNoContextErr;

  if (record->title != NULL) {
    CFRelease(record->title);
    record->title = NULL;
  }
  if (record->buttonHandlerUPP != NULL) {
    if (record->buttonHandlerRef != NULL) RemoveEventHandler(record->buttonHandlerRef);
    DisposeEventHandlerUPP(record->buttonHandlerUPP);
    record->buttonHandlerUPP = NULL;
    record->buttonHandlerRef = NULL;
  }
  // A printing system that ends the dialog with the panel in front may skip Close; the command handler
  // would then reach a freed record.
  Close(record);
  if (record->imageManager != NULL) {
    delete record->imageManager;
    record->imageManager = NULL;
  }

  // The key filter reads the mode through gContext; it must never read it from a freed record.
  if (gContext == record) gContext = NULL;
  free(record);
  return noErr;
}
