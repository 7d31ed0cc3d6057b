// Moving the settings between the context and the print-settings ticket.
#pragma once

#include "plugin/context.h"

OSStatus GetTicketFromSession(PMPrintSession session, CFStringRef key, PMTicketRef* ticket);
OSStatus Sync(PMPDEContext context, PMPrintSession session, Boolean restore);
