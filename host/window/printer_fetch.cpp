#include "printer_fetch.h"

#include <glib.h>

#include "spooler/connection.h"

namespace host::window {

PrinterFetch::PrinterFetch(SpoolerDestination destination, PasswordSource& passwords, std::mutex& turn, Ended ended)
    : destination_(std::move(destination)), state_(std::make_shared<State>()), ended_(std::move(ended)) {
  state_->owner = this;
  // The main loop's hold on the state, made here on the main thread: the thread only passes it on.
  auto* held = new std::shared_ptr<State>(state_);
  thread_ = std::thread([held, destination = destination_, &passwords, &turn] {
    State& state = **held;
    {
      std::lock_guard<std::mutex> mine(turn);
      if (!state.stop) state.ppd = fetchQueuePPD(destination, kSpoolerTimeoutSeconds, passwords, &state.stop);
    }
    // The main loop takes it over; the source keeps the state alive until it has run or is dropped.
    g_idle_add_full(
        G_PRIORITY_DEFAULT, handedBack, held,
        +[](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
  });
  threadId_ = thread_.get_id();
}

PrinterFetch::~PrinterFetch() {
  state_->owner = nullptr;
  state_->stop = true;
  if (thread_.joinable()) thread_.join();
}

int PrinterFetch::handedBack(void* data) {
  State& state = **static_cast<std::shared_ptr<State>*>(data);
  PrinterFetch* fetch = state.owner;
  if (!fetch) return G_SOURCE_REMOVE;  // the fetch went before its answer, joining its thread
  // The thread has handed over its last: joining it waits for nothing more than its return.
  fetch->thread_.join();
  Ended ended = std::move(fetch->ended_);
  ended(fetch, std::move(state.ppd));
  return G_SOURCE_REMOVE;
}

}  // namespace host::window
