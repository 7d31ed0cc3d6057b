// When a job needs an account ID, for the values the controls offer and for those only a stored ticket
// can hold: whatever the panel enables, the check at Print asks for.
#include "settings/account_id_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AccountIDRule, AnAccountIsBilledUnlessTheUserAloneIsCharged) {
  struct Case {
    AccountingMode mode;
    AccountType type;
    bool required;
  };
  const Case cases[] = {
      {kAccountingOff, 2, false},
      {0, 2, false},
      {-1, 3, false},
      {kAccountingTallydex, 1, false},
      {kAccountingTallydex, 2, true},
      {kAccountingTallydex, 3, true},
      {kAccountingTallydex, 0, true},
      {kAccountingTallydex, 4, true},
      {kAccountingExtended, 1, true},
      {kAccountingExtended, 2, true},
      {kAccountingExtended, 4, true},
      {4, 1, false},
      {4, 2, true},
      {4, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", type " + std::to_string(c.type));
    EXPECT_EQ(accountIDRequired(c.mode, c.type), c.required);
  }
}

}  // namespace
