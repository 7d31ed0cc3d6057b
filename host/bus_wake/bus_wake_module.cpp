// The bus wake module's one entry point, which the agent finds with dlsym (agent/bus_wake.h): the
// spooler's notifier heard on the system bus through GIO, in a main context of the module's own.
#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <memory>
#include <type_traits>

#include "agent/bus_wake.h"

namespace {

struct State {
  GMainContext* context = nullptr;
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  int stops = -1;  // a signalfd of the stop signals
  bool signalled = false;
  bool stopped = false;
  bool timedOut = false;

  ~State() {
    if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus, subscription);
    if (bus) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // What the connection's going left for the context (the subscription's release) is done now.
    if (context) {
      while (g_main_context_iteration(context, false)) {
      }
      g_main_context_unref(context);
    }
    if (stops >= 0) close(stops);
  }
};

constexpr const char* kNotifierInterface = "org.cups.cupsd.Notifier";
constexpr const char* kNotifierPath = "/org/cups/cupsd/Notifier";

void notified(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer data) {
  static_cast<State*>(data)->signalled = true;
}

gboolean stopCame(gint, GIOCondition, gpointer data) {
  static_cast<State*>(data)->stopped = true;
  return G_SOURCE_REMOVE;
}

gboolean timeUp(gpointer data) {
  static_cast<State*>(data)->timedOut = true;
  return G_SOURCE_REMOVE;
}

class SystemBusWake : public host::BusWake {
 public:
  static SystemBusWake* open(const sigset_t& stops);
  Woken wait(int seconds) override;

 private:
  explicit SystemBusWake(std::unique_ptr<State> state) : state_(std::move(state)) {}
  std::unique_ptr<State> state_;
};

SystemBusWake* SystemBusWake::open(const sigset_t& stops) {
  auto state = std::make_unique<State>();
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (!address) {
    g_clear_error(&error);
    return nullptr;
  }
  state->context = g_main_context_new();
  // The signals' callbacks run in the context that is this thread's own when they are subscribed to.
  g_main_context_push_thread_default(state->context);
  state->bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (state->bus) {
    g_dbus_connection_set_exit_on_close(state->bus, false);
    state->subscription =
        g_dbus_connection_signal_subscribe(state->bus, nullptr, kNotifierInterface, nullptr, kNotifierPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, notified, state.get(), nullptr);
  }
  g_main_context_pop_thread_default(state->context);
  if (!state->bus) {
    g_clear_error(&error);
    return nullptr;
  }
  state->stops = signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
  if (state->stops < 0) return nullptr;
  return new SystemBusWake(std::move(state));
}

host::BusWake::Woken SystemBusWake::wait(int seconds) {
  State& state = *state_;
  state.stopped = state.timedOut = false;
  GSource* stop = g_unix_fd_source_new(state.stops, G_IO_IN);
  g_source_set_callback(stop, G_SOURCE_FUNC(stopCame), &state, nullptr);
  g_source_attach(stop, state.context);
  GSource* timeout = g_timeout_source_new_seconds(static_cast<guint>(seconds));
  g_source_set_callback(timeout, timeUp, &state, nullptr);
  g_source_attach(timeout, state.context);
  while (!state.signalled && !state.stopped && !state.timedOut) g_main_context_iteration(state.context, true);
  g_source_destroy(stop);
  g_source_unref(stop);
  g_source_destroy(timeout);
  g_source_unref(timeout);
  if (state.stopped) {
    signalfd_siginfo taken;
    while (read(state.stops, &taken, sizeof taken) == sizeof taken) {
    }
    return Woken::Stop;
  }
  if (state.signalled) {
    state.signalled = false;
    return Woken::Event;
  }
  return Woken::Timeout;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) host::BusWake* print_dialog_open_bus_wake(const sigset_t* stops) {
  return SystemBusWake::open(*stops);
}

static_assert(std::is_same_v<decltype(&print_dialog_open_bus_wake), host::BusWakeModuleEntry>,
              "the entry point is called through the agent's BusWakeModuleEntry");
