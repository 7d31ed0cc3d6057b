// The prompt window's event handler.
#pragma once

#include "plugin/context.h"

OSStatus accountingInputEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData);
