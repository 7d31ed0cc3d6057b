// The notification module's one entry point, which the agent finds with dlsym (agent/release_notification.h):
// the session's notifications through GLib's GApplication and GNotification.
#include <gio/gio.h>

#include <string>
#include <type_traits>

#include "agent/desktop_notifier.h"

namespace {

// The application the notifications come from, named as its autostart entry names it.
constexpr char kApplicationID[] = "org.printdialog.Agent";
constexpr char kApplicationName[] = "Print accounting agent";
// The names the session's notification service answers to: the freedesktop one, and GTK's own that
// GNotification prefers where the desktop offers it.
constexpr const char* kServices[] = {"org.freedesktop.Notifications", "org.gtk.Notifications"};
constexpr int kBusQuestionMilliseconds = 2000;

// Whether the bus has, or can start, a service of that name.
bool serviceThere(GDBusConnection* bus, const char* service) {
  GVariant* owned =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", service), G_VARIANT_TYPE("(b)"),
                                  G_DBUS_CALL_FLAGS_NONE, kBusQuestionMilliseconds, nullptr, nullptr);
  gboolean has = false;
  if (owned) {
    g_variant_get(owned, "(b)", &has);
    g_variant_unref(owned);
  }
  if (has) return true;
  GVariant* activatable = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListActivatableNames", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kBusQuestionMilliseconds, nullptr, nullptr);
  if (!activatable) return false;
  GVariantIter* names = nullptr;
  const char* name = nullptr;
  g_variant_get(activatable, "(as)", &names);
  bool found = false;
  while (!found && g_variant_iter_next(names, "&s", &name)) found = g_strcmp0(name, service) == 0;
  g_variant_iter_free(names);
  g_variant_unref(activatable);
  return found;
}

class SessionNotifier : public host::DesktopNotifier {
 public:
  static SessionNotifier* open(std::string* error) {
    // The session bus asked first, for its reason: without one GApplication goes on as an application
    // of its own, with nobody to tell and nothing said.
    GError* failure = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
    if (!bus) {
      *error = std::string("there is no session bus: ") + failure->message;
      g_error_free(failure);
      return nullptr;
    }
    g_object_unref(bus);  // GApplication takes the same connection, which GIO keeps
    if (!g_get_prgname()) g_set_prgname("print-dialog");
    if (!g_get_application_name()) g_set_application_name(kApplicationName);
    GApplication* application = g_application_new(kApplicationID, G_APPLICATION_NON_UNIQUE);
    if (!g_application_register(application, nullptr, &failure)) {
      *error = std::string("the application cannot join the session bus: ") + failure->message;
      g_error_free(failure);
      g_object_unref(application);
      return nullptr;
    }
    if (!g_application_get_dbus_connection(application)) {
      *error = "the application did not join the session bus";
      g_object_unref(application);
      return nullptr;
    }
    return new SessionNotifier(application);
  }
  ~SessionNotifier() override {
    settle();
    g_object_unref(application_);
  }
  SessionNotifier(const SessionNotifier&) = delete;
  SessionNotifier& operator=(const SessionNotifier&) = delete;

  bool show(const std::string& summary, const std::string& body, std::string* error) override {
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    bool there = false;
    for (const char* service : kServices) there = there || serviceThere(bus, service);
    // GNotification says nothing of a notification nobody took: the bus is asked first.
    if (!there) {
      *error = "the session bus has no notification service (org.freedesktop.Notifications)";
      return false;
    }
    GNotification* notification = g_notification_new(summary.c_str());
    g_notification_set_body(notification, body.c_str());
    g_application_send_notification(application_, nullptr, notification);
    g_object_unref(notification);
    // The agent runs no main loop of GLib's: the call is written out now, and what came back is taken.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    settle();
    return true;
  }

 private:
  explicit SessionNotifier(GApplication* application) : application_(application) {}
  static void settle() {
    while (g_main_context_iteration(nullptr, false)) {
    }
  }
  GApplication* application_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) host::DesktopNotifier* print_dialog_open_notifier(
    std::string* error) {
  return SessionNotifier::open(error);
}

static_assert(std::is_same_v<decltype(&print_dialog_open_notifier), host::NotifierModuleEntry>,
              "the entry point is called through the agent's NotifierModuleEntry");
