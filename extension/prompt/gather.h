// The check made when Print is pressed with accounting on.
#pragma once

#include "../plugin/context.h"

OSStatus gatherAccountingInformation(AccountingContext* context);
