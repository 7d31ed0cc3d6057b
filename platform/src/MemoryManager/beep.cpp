// The system beep, which the host reports as heard.
#include "driver/feedback.h"
#include "platform/MemoryManager.h"

extern "C" {

void SysBeep(SInt16) { platform::driver::recordFeedback({platform::driver::UserFeedback::Kind::Beep, "", ""}); }

}  // extern "C"
