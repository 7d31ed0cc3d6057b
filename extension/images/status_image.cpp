// The status image: the panel's image control shows the on or off picture of the accounting mode,
// drawn through the importer the image cache keeps for the file.
#include "images/status_image.h"

#include "images/image_import_manager.h"

// AccountingDrawEventHandler: takes the control draw event of the context's status image and draws
// the mode's picture in place of the control. userData: the AccountingContext.
// Returns noErr for that event, also when nothing could be drawn; eventNotHandledErr for any other.
OSStatus AccountingDrawEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData) {
  (void)callRef;
  AccountingContext* context = (AccountingContext*)userData;
  if (GetEventClass(event) != kEventClassControl || GetEventKind(event) != kEventControlDraw) return eventNotHandledErr;

  ControlRef control = NULL;
  (void)GetEventParameter(event, kEventParamDirectObject, typeControlRef, NULL, sizeof(control), NULL, &control);
  if (context == NULL || control == NULL || control != context->statusImage) return eventNotHandledErr;

  CFStringRef name = context->accountingMode == kAccountingOff ? kOffImageName : kOnImageName;
  DrawImage(name, control, false);
  // Handled even when nothing was drawn: the control's own drawing must not show through.
  return noErr;
}

// imageDestination: bounds and natural are inputs; the result is natural moved onto bounds' corner.
Rect imageDestination(const Rect* bounds, const Rect* natural) {
  Rect destination;
  destination.bottom = (SInt16)(natural->bottom + (bounds->top - natural->top));
  destination.top = bounds->top;
  destination.right = (SInt16)(natural->right + (bounds->left - natural->left));
  destination.left = bounds->left;
  return destination;
}

// DrawImage: draws the image file name (input, may be NULL) at its natural size with its top-left
// corner on the control's (input, may be NULL), into the port of the control's window. dontErase
// false erases the control's area in the current port first.
void DrawImage(CFStringRef name, ControlRef control, Boolean dontErase) {
  if (control == NULL) return;
  Rect bounds = {0, 0, 0, 0};
  GetControlBounds(control, &bounds);
  if (!dontErase) EraseRect(&bounds);
  if (name == NULL) return;

  GraphicsImportComponent importer = ImageImportManager::componentForFilename(name);
  if (importer == NULL) return;
  if (GraphicsImportSetGWorld(importer, GetWindowPort(GetControlOwner(control)), NULL) != noErr) return;

  Rect natural = {0, 0, 0, 0};
  if (GraphicsImportGetNaturalBounds(importer, &natural) != noErr) return;
  Rect destination = imageDestination(&bounds, &natural);
  if (GraphicsImportSetDestRect(importer, &destination) != noErr) return;

  (void)GraphicsImportDraw(importer);
}
