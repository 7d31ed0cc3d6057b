// A chosen printer's PPD, fetched from its spooler on a thread of its own, so that the window keeps
// drawing and answering while the spooler takes its time (up to its time-outs). The spooler's client
// and the PasswordSource are the thread's; the platform, the extension and the toolkit are touched
// only on the main thread, where the result is handed back through GLib's main loop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "spooler/destination.h"
#include "spooler/password_source.h"
#include "spooler/queue_ppd.h"

namespace host::window {

class PrinterFetch {
 public:
  // Called on the main thread, from the main loop, once the fetch has ended (stopped or not) and its
  // thread with it; the fetch may be destroyed from within.
  using Ended = std::function<void(PrinterFetch* fetch, QueuePPD ppd)>;

  // Starts the fetch. `turn` is held by the thread for the whole fetch, so that one fetch at a time
  // asks the spooler and `passwords` (a stopped one still ending, and the next one chosen): both must
  // outlive this.
  PrinterFetch(SpoolerDestination destination, PasswordSource& passwords, std::mutex& turn, Ended ended);
  // Stops the fetch and waits for its thread, which ends at the spooler's next wait (a second at most,
  // since the wait looks at the clock each second).
  ~PrinterFetch();
  PrinterFetch(const PrinterFetch&) = delete;
  PrinterFetch& operator=(const PrinterFetch&) = delete;

  const SpoolerDestination& destination() const { return destination_; }
  // The user stopped waiting: the thread ends at the spooler's next wait, and `ended` is still called.
  void stop() { state_->stop = true; }
  bool stopped() const { return state_->stop; }
  // The fetch's thread, as the questions it asks for passwords know it.
  std::thread::id thread() const { return threadId_; }

 private:
  // What the thread and the main loop share, kept until both are done with it. The thread writes ppd
  // before it ends; the main loop reads it only after joining the thread, so that the hand-over is
  // ordered by the join, not by the main loop's own locks.
  struct State {
    std::atomic<bool> stop = false;
    QueuePPD ppd;
    PrinterFetch* owner = nullptr;  // main thread only; nullptr once the fetch is gone
  };
  static int handedBack(void* state);

  SpoolerDestination destination_;
  std::shared_ptr<State> state_;
  Ended ended_;
  std::thread thread_;
  std::thread::id threadId_;
};

}  // namespace host::window
