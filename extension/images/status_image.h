// Drawing the on/off image into the status image control.
#pragma once

#include "plugin/context.h"

OSStatus AccountingDrawEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData);
void DrawImage(CFStringRef name, ControlRef control, Boolean dontErase);
// Where an image of natural bounds natural lands in a control of bounds bounds: its own size, its
// top-left corner on the control's, in 16-bit arithmetic.
Rect imageDestination(const Rect* bounds, const Rect* natural);
