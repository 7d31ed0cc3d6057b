// The desktop's notification when the agent has released a job: GLib's GNotification, through the
// session's notification service. It lives in a module of its own, print-dialog-notify.so beside the
// window's, loaded by the agent when it first releases a job: neither print-dialog nor an agent that
// has released nothing loads it or connects to the session bus.
#pragma once

#include <memory>
#include <string>

#include "agent/desktop_notifier.h"
#include "dialog/texts.h"

namespace host {

// The agent's notifications of released jobs, in the user's language.
class ReleaseNotifications {
 public:
  // modulePath: print-dialog-notify.so; textsBundlePath: the dialog's own texts (empty: English).
  ReleaseNotifications(std::string modulePath, const std::string& textsBundlePath);
  ~ReleaseNotifications();
  ReleaseNotifications(const ReleaseNotifications&) = delete;
  ReleaseNotifications& operator=(const ReleaseNotifications&) = delete;

  // Tells the desktop that the job, by its name as shown and its queue, is printing; nothing else of
  // it, never an identifier. False with *error when it cannot be shown: the module cannot be loaded
  // (not tried again), or there is no session bus or no notification service (asked again next time).
  bool released(const std::string& shownJobName, const std::string& queue, std::string* error);

 private:
  std::string modulePath_;
  HostTexts texts_;
  NotifierModuleEntry open_ = nullptr;
  std::string unloadable_;  // why the module could not be loaded
  std::unique_ptr<DesktopNotifier> notifier_;
};

}  // namespace host
