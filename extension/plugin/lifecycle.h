// Creating and freeing the per-dialog record.
#pragma once

#include "plugin/context.h"

OSStatus Prologue(PMPDEContext* context, OSType* creator, CFStringRef* userOptionKind, CFStringRef* title, UInt32* maxH,
                  UInt32* maxV);
OSStatus Close(PMPDEContext context);
OSStatus Terminate(PMPDEContext context, OSStatus status);
