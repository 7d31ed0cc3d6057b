// Conformance: a user notice is shown without waiting, and the host sees its header and message.
#include <gtest/gtest.h>

#include "driver/feedback.h"
#include "platform/CoreFoundation.h"

using platform::driver::UserFeedback;

TEST(UserNotices, NoticeIsRecordedWithHeaderAndMessageAsUTF8) {
  platform::driver::takeFeedback();
  SInt32 status = CFUserNotificationDisplayNotice(0, kCFUserNotificationCautionAlertLevel, nullptr, nullptr, nullptr,
                                                  CFSTR("Bad Default Codes"),
                                                  CFSTR("Entr\xC3\xA9"
                                                        "e"),
                                                  nullptr);
  EXPECT_EQ(status, 0);
  auto feedback = platform::driver::takeFeedback();
  ASSERT_EQ(feedback.size(), 1u);
  EXPECT_EQ(feedback[0].kind, UserFeedback::Kind::Notice);
  EXPECT_EQ(feedback[0].header, "Bad Default Codes");
  EXPECT_EQ(feedback[0].message,
            "Entr\xC3\xA9"
            "e");
}

TEST(UserNotices, NoticeWithNothingToSayIsRefused) {
  platform::driver::takeFeedback();
  EXPECT_NE(CFUserNotificationDisplayNotice(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(platform::driver::takeFeedback().empty());
}
