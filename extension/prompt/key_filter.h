// Which keystrokes reach an identifier field.
#pragma once

#include "plugin/context.h"

ControlKeyFilterResult accountKeyFilter(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                        EventModifiers* modifiers);
