// Bringing the panel's controls in line with the accounting mode.
#pragma once

#include "plugin/context.h"

void setControls(AccountingContext* context);
