// The notification module's interface (print-dialog-notify.so, host/notification/): all that the module
// and the agent share, without the platform or GLib.
#pragma once

#include <string>

namespace host {

// What the module gives: the session's notifications, for the agent's life.
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Shows one notification; false with *error when the session's service cannot be reached.
  virtual bool show(const std::string& summary, const std::string& body, std::string* error) = 0;
};

// The module's entry point: a notifier on the session bus, which the caller owns and deletes; nullptr
// with *error when there is no session bus.
using NotifierModuleEntry = DesktopNotifier* (*)(std::string* error);
inline constexpr char kNotifierModuleEntryName[] = "print_dialog_open_notifier";

}  // namespace host
