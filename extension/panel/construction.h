// Building the panel from the nib the first time it comes to the front.
#pragma once

#include "plugin/context.h"

OSStatus Open(PMPDEContext context);
OSStatus EmbedAndShowControl(ControlRef control, ControlRef container);
