// Building the panel: each time it comes to the front the command handler goes on the dialog window;
// the first time, the panel is loaded from the nib, centred in the dialog's user pane, filled from the
// context and wired to its handlers.
#include "panel/construction.h"

#include <string.h>
#include <new>

#include "images/image_import_manager.h"
#include "images/status_image.h"
#include "panel/events.h"
#include "panel/layout.h"
#include "plugin/controls.h"
#include "prompt/key_filter.h"

namespace {

const EventTypeSpec commandEvents[] = {{kEventClassCommand, kEventCommandProcess}};
const EventTypeSpec drawEvents[] = {{kEventClassControl, kEventControlDraw}};
const EventTypeSpec hitEvents[] = {{kEventClassControl, kEventControlHit}};

// Installs the panel's command handler on window, replacing one that is still installed: a handler
// left behind would outlive the context it was given.
void installCommandHandler(AccountingContext* context, WindowRef window) {
  if (context->panelHandlerRef != NULL) RemoveEventHandler(context->panelHandlerRef);
  if (context->panelHandlerUPP != NULL) DisposeEventHandlerUPP(context->panelHandlerUPP);
  context->panelHandlerRef = NULL;
  context->panelHandlerUPP = NewEventHandlerUPP(accountingEventHandler);
  EventHandlerRef handler = NULL;
  if (InstallEventHandler(GetWindowEventTarget(window), context->panelHandlerUPP, 1, commandEvents, context,
                          &handler) == noErr)
    context->panelHandlerRef = handler;
}

// Moves the nib's content pane to the centre of the user pane and embeds it there. Returns true when
// the pane now lives in the dialog; otherwise it goes with the nib window.
bool centreAndEmbed(ControlRef contentPane, ControlRef userPane) {
  Rect u = {0, 0, 0, 0};
  Rect c = {0, 0, 0, 0};
  GetControlBounds(userPane, &u);
  GetControlBounds(contentPane, &c);
  // Each size is halved on its own, truncating, before the subtraction: 200 and 101 wide give 100 - 50.
  SInt32 h = u.left + ((u.right - u.left) / 2 - (c.right - c.left) / 2);
  SInt32 v = u.top + ((u.bottom - u.top) / 2 - (c.bottom - c.top) / 2);
  MoveControl(contentPane, (SInt16)h, (SInt16)v);
  return EmbedAndShowControl(contentPane, userPane) == noErr;
}

// Sets the image cache up over the bundle's Resources directory. Without that directory there is no
// cache to make: the status image then shows an erased area.
void createImageManager(AccountingContext* context) {
  CFURLRef resources = CFBundleCopyResourcesDirectoryURL(context->bundle);
  if (resources == NULL) return;
  FSRef directory;
  memset(&directory, 0, sizeof(directory));
  if (CFURLGetFSRef(resources, &directory)) context->imageManager = new (std::nothrow) ImageImportManager(directory);
  CFRelease(resources);
}

// Looks the panel's controls up in window, sets their values from the context and installs the draw
// handler of the status image.
void lookUpControls(AccountingContext* context, WindowRef window) {
  context->modePopup = accountingControl(window, kModePopupID);
  SetControlValue(context->modePopup, (SInt16)context->accountingMode);
  context->statusImage = accountingControl(window, kStatusImageID);
  if (context->statusImage != NULL)
    InstallEventHandler(GetControlEventTarget(context->statusImage), NewEventHandlerUPP(AccountingDrawEventHandler), 1,
                        drawEvents, context, NULL);
  context->promptRadio = accountingControl(window, kPromptRadioID);
  context->defaultsRadio = accountingControl(window, kDefaultsRadioID);
  context->maskUserIDCheckbox = accountingControl(window, kMaskUserIDCheckboxID);
  SetControlValue(context->maskUserIDCheckbox, (SInt16)context->maskUserID);
  context->maskAccountIDCheckbox = accountingControl(window, kMaskAccountIDCheckboxID);
  SetControlValue(context->maskAccountIDCheckbox, (SInt16)context->maskAccountID);
  context->userIDField = accountingControl(window, kUserIDFieldID);
  context->accountIDLabel = accountingControl(window, kAccountIDLabelID);
  context->accountIDField = accountingControl(window, kAccountIDFieldID);
  context->userIDLabel = accountingControl(window, kUserIDLabelID);
  context->offNotice = accountingControl(window, kOffNoticeID);
  context->accountTypePopup = accountingControl(window, kAccountTypePopupID);
  SetControlValue(context->accountTypePopup, (SInt16)context->accountType);
  context->accountTypeLabel = accountingControl(window, kAccountTypeLabelID);
}

}  // namespace

// Open: the panel comes to the front. context: input and output, the AccountingContext.
// Returns kAccountingNoContextErr for no context, noErr when the panel was built already, the nib's
// status when it cannot be loaded, and otherwise the status of installing the control-hit handler.
OSStatus Open(PMPDEContext pdeContext) {
  AccountingContext* context = (AccountingContext*)pdeContext;
  if (context == NULL) return kAccountingNoContextErr;
  WindowRef window = GetControlOwner(context->userPane);

  installCommandHandler(context, window);
  // The bundle stays the dialog's: it is neither retained nor released here.
  CFBundleRef helpBundle = NULL;
  if (GetControlProperty(context->defaultButton, kHelpBundlePropertyCreator, kHelpBundlePropertyTag, sizeof(helpBundle),
                         NULL, &helpBundle) == noErr)
    context->helpBundle = helpBundle;
  if (context->panelBuilt) return noErr;

  IBNibRef nib = NULL;
  OSStatus status = CreateNibReferenceWithCFBundle(context->bundle, kAccountingNibName, &nib);
  if (status != noErr) return status;
  WindowRef nibWindow = NULL;
  status = CreateWindowFromNib(nib, kPanelWindowName, &nibWindow);
  if (status != noErr) {
    DisposeNibReference(nib);
    return status;
  }

  context->contentPane = accountingControl(nibWindow, kContentPaneID);
  bool embedded = context->contentPane != NULL && centreAndEmbed(context->contentPane, context->userPane);
  DisposeWindow(nibWindow);
  DisposeNibReference(nib);
  // A pane that could not be embedded was disposed of with the nib window.
  if (!embedded) context->contentPane = NULL;

  if (context->imageManager == NULL) createImageManager(context);

  lookUpControls(context, window);
  if (context->promptAtPrint == 0) {
    setIdentifierText(context->userIDField, context->defaultUserID);
    setIdentifierText(context->accountIDField, context->defaultAccountID);
  }

  status = InstallEventHandler(GetControlEventTarget(context->contentPane), NewEventHandlerUPP(accountingEventHandler),
                               1, hitEvents, context, NULL);

  ControlKeyFilterUPP filter = NewControlKeyFilterUPP(accountKeyFilter);
  SetControlData(context->userIDField, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(filter), &filter);
  SetControlData(context->accountIDField, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof(filter), &filter);

  setControls(context);
  context->panelBuilt = true;
  return status;
}

// EmbedAndShowControl: embeds control in container and makes it visible without drawing it.
// Returns the embedding's status when it fails, otherwise the status of showing the control.
OSStatus EmbedAndShowControl(ControlRef control, ControlRef container) {
  OSStatus status = EmbedControl(control, container);
  if (status != noErr) return status;
  return SetControlVisibility(control, true, false);
}
