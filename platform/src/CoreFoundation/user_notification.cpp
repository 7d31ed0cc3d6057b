// Notices shown to the user without waiting for an answer.
#include "driver/feedback.h"
#include "internal/cf_util.h"

extern "C" {

SInt32 CFUserNotificationDisplayNotice(CFTimeInterval, CFOptionFlags, CFURLRef, CFURLRef, CFURLRef,
                                       CFStringRef alertHeader, CFStringRef alertMessage, CFStringRef) {
  // A notice with nothing to say is not shown.
  if (!alertHeader && !alertMessage) return paramErr;
  platform::driver::recordFeedback({platform::driver::UserFeedback::Kind::Notice, platform::cf::toUTF8(alertHeader),
                                    platform::cf::toUTF8(alertMessage)});
  return 0;
}

}  // extern "C"
