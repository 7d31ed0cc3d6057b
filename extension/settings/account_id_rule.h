// When a job needs an account ID, by the accounting settings that go with it.
#pragma once

#include "plugin/constants.h"

// Whether an account ID must go with a job: always in extended accounting, and otherwise whenever
// accounting is on (a mode above off) and the account type is not 1, which charges the user alone. A
// mode or type outside the values the controls offer comes only from a stored ticket; the panel then
// shows the nearest item and enables the account ID, so the job is checked as the panel shows it and
// never goes out billing nobody. The spooler's side of the printing system keeps the same rule, since
// the printer bills what the ticket carries.
bool accountIDRequired(AccountingMode mode, AccountType type);
