// The panel's one event handler: choices, help, and the Print button's hit.
#pragma once

#include "plugin/context.h"

OSStatus accountingEventHandler(EventHandlerCallRef callRef, EventRef event, void* userData);
