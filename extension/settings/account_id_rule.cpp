// When a job needs an account ID.
#include "settings/account_id_rule.h"

bool accountIDRequired(AccountingMode mode, AccountType type) {
  if (mode == kAccountingExtended) return true;
  return mode > kAccountingOff && type != 1;
}
