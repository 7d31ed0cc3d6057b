#include "feedback.h"

#include <utility>

namespace platform::driver {
namespace {

std::vector<UserFeedback>& pending() {
  static std::vector<UserFeedback> list;
  return list;
}

std::function<void(const UserFeedback&)>& listener() {
  static std::function<void(const UserFeedback&)> current;
  return current;
}

}  // namespace

void recordFeedback(UserFeedback feedback) {
  if (listener()) listener()(feedback);
  pending().push_back(std::move(feedback));
}

std::vector<UserFeedback> takeFeedback() {
  std::vector<UserFeedback> taken;
  taken.swap(pending());
  return taken;
}

void setFeedbackListener(std::function<void(const UserFeedback&)> newListener) { listener() = std::move(newListener); }

}  // namespace platform::driver
