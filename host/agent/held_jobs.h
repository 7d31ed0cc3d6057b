// This user's held jobs on one spooler, and the spooler's word when they change: a pull subscription
// (notify-pull-method ippget) to job-created and job-state-changed on every queue, asked with
// Get-Notifications. libcups stays behind this header, as in the spooler room.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "spooler/connection.h"
#include "spooler/destination.h"

namespace host {

struct HeldJob {
  std::string queue;
  int id = 0;
  std::string name;  // the job's job-name as the application gave it, an outside text; empty without one
};

// One connection to the spooler, for the agent's subscription and its questions. Every call that can
// fail gives the reason in *error, naming the spooler.
class HeldJobWatch {
 public:
  // Connects to the destination's spooler (its queue is not used); nothing, with *error, when it
  // cannot be reached.
  static std::optional<HeldJobWatch> open(const SpoolerDestination& destination, int timeoutSeconds,
                                          std::string* error);

  // The jobs of this user that wait for a release: held (job-state 4) until a time the spooler was
  // told (job-hold-until-specified), on any queue. Jobs of others are left out, whatever the spooler
  // lets this user see.
  std::optional<std::vector<HeldJob>> heldJobs(std::string* error);

  // Subscribes to the events; false with *error when the spooler refuses.
  bool subscribe(std::string* error);
  // Subscribes to the same events told on the system bus (notify-recipient-uri dbus://), when the
  // spooler is on this machine (a local socket or the loopback), so that a BusWake hears of them as
  // they happen; false when it is not, or the spooler has no such notifier, which is no error.
  bool subscribeOnBus();
  // Waits for events after the last ones seen, asking the spooler to hold its answer until there are
  // some (notify-wait). A spooler that answers at once names the seconds to wait before asking again:
  // *waitSeconds. True when events came; false with *error set when the spooler could not be asked or
  // the subscription is gone, false with *error empty when there were none.
  bool waitForEvents(int* waitSeconds, std::string* error);
  // Ends the subscriptions, when there are some; the spooler would otherwise keep them until their
  // lease ends.
  void unsubscribe();
  // Ends a subscription made on an earlier connection (one the spooler kept through a restart), by its
  // number; a number the spooler no longer knows is no error.
  void unsubscribe(int subscription);
  // The subscriptions made on this connection, by number.
  std::vector<int> subscriptions() const;

 private:
  HeldJobWatch(Connection http, SpoolerDestination resolved, int timeoutSeconds);
  std::string failure(const std::string& what) const;

  Connection http_;
  SpoolerDestination resolved_;
  int timeoutSeconds_;
  int subscription_ = 0;
  int busSubscription_ = 0;
  int nextSequence_ = 1;
};

// "ipp://localhost/": the spooler as a whole, for requests about every queue.
std::string spoolerURI(const SpoolerDestination& resolved);

// The queue named by a job-printer-uri, "ipp://localhost/printers/office" -> "office"; empty for
// anything else.
std::string queueOfPrinterURI(const std::string& uri);

}  // namespace host
