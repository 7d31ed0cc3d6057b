// When a job needs an account ID, by the accounting settings that go with it.
#pragma once

#include "plugin/constants.h"

// Whether an account ID must go with a job: always in extended accounting, and in Tallydex accounting
// for the account types 2 and 3, which charge an account; type 1 charges the user alone. Accounting off,
// or a mode or type outside these values, needs none. The spooler's side of the printing system keeps
// the same rule, since the printer bills what the ticket carries.
bool accountIDRequired(AccountingMode mode, AccountType type);
