// Printer eligibility: only printers whose PPD names "Orvan" as manufacturer are served, and for them
// the Print button is hooked.
#include "settings/eligibility.h"

#include "panel/events.h"
#include "plugin/constants.h"
#include "settings/sync.h"

namespace {

// The control hit, the only event the Print button's handler takes.
const EventTypeSpec userOptionEvents[] = {{kEventClassControl, kEventControlHit}};

// Pascal strings: a length byte, then the characters.
const unsigned char kManufacturerKeyword[] =
    "\x0c"
    "Manufacturer";
const unsigned char kServedManufacturer[] = "\x05" kAccountingServedManufacturer;
static_assert(sizeof(kServedManufacturer) == 1 + 5 + 1, "the length byte counts the manufacturer's characters");

// Reads the PPD's manufacturer into value (a 256-byte Pascal string); empty when the keyword is missing
// or its value cannot be read.
void readManufacturer(PPDRef ppd, Str255 value) {
  value[0] = 0;
  SInt16 index = ppdGetMainIndex(ppd, kManufacturerKeyword);
  if (index == kPPDKeywordNotFound) return;
  if (ppdGetInvocationString(ppd, index, 0, value, sizeof(Str255)) != noErr) value[0] = 0;
}

// Installs accountingEventHandler on the Print button. With no button there is nothing to hook, so no
// routine is made either and Terminate finds nothing to remove.
void hookPrintButton(AccountingContext* context) {
  if (!context->defaultButton || context->buttonHandlerUPP) return;
  EventHandlerUPP upp = NewEventHandlerUPP(accountingEventHandler);
  EventHandlerRef handler = NULL;
  if (InstallEventHandler(GetControlEventTarget(context->defaultButton), upp,
                          sizeof(userOptionEvents) / sizeof(userOptionEvents[0]), userOptionEvents, context,
                          &handler) != noErr ||
      !handler) {
    DisposeEventHandlerUPP(upp);
    return;
  }
  context->buttonHandlerUPP = upp;
  context->buttonHandlerRef = handler;
}

}  // namespace

// Decides from the printer's PPD whether the extension serves the printer; for a served one, keeps the
// user pane, restores the settings and hooks the Print button. 0 once the PPD has been opened.
OSStatus Initialize(PMPDEContext pdeContext, PMPDEFlags* flags, PMPDERef ref, ControlRef parentUserPane,
                    PMPrintSession session) {
  (void)flags;
  (void)ref;
  AccountingContext* context = (AccountingContext*)pdeContext;
  if (!context || !session) return kAccountingNoContextErr;

  PMTicketRef printerInfo = 0;
  OSStatus status = GetTicketFromSession(session, kPrinterInfoTicketKey, &printerInfo);
  if (status != noErr) return status;

  PPDRef ppd = NULL;
  PPDOpenRecord openRecord;
  status = ppdOpenCompiledPPDFromTicket(printerInfo, &ppd, &openRecord);
  if (status != noErr) return status;

  Str255 manufacturer;
  readManufacturer(ppd, manufacturer);

  if (PLstrcmp(manufacturer, kServedManufacturer) == 0) {
    context->userPane = parentUserPane;
    if (Sync(context, session, 1) == noErr) {
      ControlRef button = NULL;
      WindowRef window = parentUserPane ? GetControlOwner(parentUserPane) : NULL;
      if (window && GetWindowDefaultButton(window, &button) == noErr) context->defaultButton = button;
    }
    hookPrintButton(context);
  }

  ppdCloseCompiledPPDFromTicket(ppd, &openRecord);
  return noErr;
}
