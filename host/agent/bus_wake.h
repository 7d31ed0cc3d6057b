// The spooler's word that something happened, as its D-Bus notifier gives it on the system bus: the
// org.cups.cupsd.Notifier signals it sends for a subscription whose notify-recipient-uri is dbus://.
// cupsd answers Get-Notifications at once, whatever notify-wait asks, and names a minute before the
// next question; without this word the agent would learn of a held job only then. GLib stays behind
// this header.
#pragma once

#include <signal.h>

#include <memory>

namespace host {

class BusWake {
 public:
  // Listens on the system bus for the notifier's signals, and takes the signals of `stops` (blocked in
  // every thread of the process) while it waits. Nothing when there is no system bus to listen on: the
  // agent then asks the spooler at the interval the spooler names.
  static std::unique_ptr<BusWake> open(const sigset_t& stops);
  ~BusWake();
  BusWake(const BusWake&) = delete;
  BusWake& operator=(const BusWake&) = delete;

  enum class Woken { Event, Stop, Timeout };
  // Waits at most `seconds` for a signal of the notifier, which may have come since the last wait, or
  // for one of the stop signals, which is taken.
  Woken wait(int seconds);

  struct State;

 private:
  explicit BusWake(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace host
