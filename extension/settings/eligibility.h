// Deciding from the PPD whether the printer is served, and hooking its Print button.
#pragma once

#include "plugin/context.h"

OSStatus Initialize(PMPDEContext context, PMPDEFlags* flags, PMPDERef ref, ControlRef parentUserPane,
                    PMPrintSession session);
