// The line the dialog's Summary pane shows for the extension.
#pragma once

#include "plugin/context.h"

OSStatus GetSummaryText(PMPDEContext context, CFArrayRef* titleArray, CFArrayRef* summaryArray);
