// The host keeps its own copy of the rule that says when a job needs an account ID, since it cannot
// link the extension's code. Here both copies are linked into one program and must answer alike, for
// every mode and type the ticket can hold, the values no control offers among them.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "settings/account_id_rule.h"
#include "spooler/job.h"

namespace {

TEST(AccountIDRequired, HostAndExtensionAgreeForEveryModeAndType) {
  std::vector<SInt32> values = {std::numeric_limits<SInt32>::min(), std::numeric_limits<SInt32>::max()};
  for (SInt32 value = -2; value <= 6; value++) values.push_back(value);
  for (SInt32 mode : values) {
    for (SInt32 type : values) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", type " + std::to_string(type));
      EXPECT_EQ(host::accountIDRequired(mode, type), accountIDRequired(mode, type));
    }
  }
}

}  // namespace
