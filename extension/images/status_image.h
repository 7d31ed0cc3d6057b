// Drawing the on/off image into the status image control.
#pragma once

#include "../plugin/context.h"

OSStatus AccountingDrawEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData);
void DrawImage(CFStringRef name, ControlRef control, Boolean dontErase);
