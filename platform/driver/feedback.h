// What the platform showed or played to the user: beeps, alerts, notices, help pages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#pragma GCC visibility push(default)

namespace platform::driver {

struct UserFeedback {
  enum class Kind { Beep, Alert, Notice, Help };
  Kind kind;
  std::string header;   // notice header; help book
  std::string message;  // alert or notice message; help page (and "#anchor" for an anchor lookup)
};

// Every feedback is kept until taken, and also passed to the listener, if any, as it happens.
void recordFeedback(UserFeedback feedback);
std::vector<UserFeedback> takeFeedback();
void setFeedbackListener(std::function<void(const UserFeedback&)> listener);

}  // namespace platform::driver

#pragma GCC visibility pop
