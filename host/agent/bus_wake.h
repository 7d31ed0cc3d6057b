// The spooler's word that something happened, as its D-Bus notifier gives it on the system bus: the
// org.cups.cupsd.Notifier signals it sends for a subscription whose notify-recipient-uri is dbus://.
// cupsd answers Get-Notifications at once, whatever notify-wait asks, and names a minute before the
// next question; without this word the agent would learn of a held job only then.
// The listening lives in a module of its own, print-dialog-wake.so beside the program (host/bus_wake/),
// loaded only by the agent: print-dialog's other runs never map GLib. This header is all the module and
// the agent share.
#pragma once

#include <signal.h>

#include <memory>
#include <string>

namespace host {

class BusWake {
 public:
  virtual ~BusWake() = default;

  enum class Woken { Event, Stop, Timeout };
  // Waits at most `seconds` for a signal of the notifier, which may have come since the last wait, or
  // for one of the stop signals, which is taken.
  virtual Woken wait(int seconds) = 0;
};

// The module's entry point: listens on the system bus for the notifier's signals, and takes the signals
// of `stops` (blocked in every thread of the process) while it waits. nullptr when there is no system
// bus to listen on. The caller owns and deletes what it gets.
using BusWakeModuleEntry = BusWake* (*)(const sigset_t* stops);
inline constexpr char kBusWakeModuleEntryName[] = "print_dialog_open_bus_wake";

// The wake, through the module at modulePath. nullptr when there is no system bus (the agent then asks
// the spooler at the interval the spooler names), and then with *error too when the module itself
// cannot be loaded.
std::unique_ptr<BusWake> openBusWake(const std::string& modulePath, const sigset_t& stops, std::string* error);

}  // namespace host
