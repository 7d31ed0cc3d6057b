#include "agent/bus_wake.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace host {
namespace {

// A private bus taken for the system bus, and a second connection to it that speaks as the spooler's
// notifier would (or as something else on the bus).
class NotifierBus : public ::testing::Test {
 protected:
  void SetUp() override {
    sigemptyset(&stops_);
    sigaddset(&stops_, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &stops_, &before_);
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    if (const char* kept = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) kept_ = kept;
    setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(bus_), 1);
    GError* error = nullptr;
    sender_ = g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(sender_, nullptr) << (error ? error->message : "");
  }
  void TearDown() override {
    if (sender_) {
      g_dbus_connection_close_sync(sender_, nullptr, nullptr);
      g_object_unref(sender_);
    }
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
    if (kept_) {
      setenv("DBUS_SYSTEM_BUS_ADDRESS", kept_->c_str(), 1);
    } else {
      unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  void send(const char* interface, const char* member) {
    GError* error = nullptr;
    ASSERT_TRUE(
        g_dbus_connection_emit_signal(sender_, nullptr, "/org/cups/cupsd/Notifier", interface, member, nullptr, &error))
        << (error ? error->message : "");
    ASSERT_TRUE(g_dbus_connection_flush_sync(sender_, nullptr, &error)) << (error ? error->message : "");
  }

  sigset_t stops_;
  sigset_t before_;
  GTestDBus* bus_ = nullptr;
  GDBusConnection* sender_ = nullptr;
  std::optional<std::string> kept_;
  std::string error_;
};

TEST_F(NotifierBus, TheNotifiersSignalWakesItAndNothingElseDoes) {
  std::unique_ptr<BusWake> wake = openBusWake(HOST_BUS_WAKE_MODULE_PATH, stops_, &error_);
  ASSERT_NE(wake, nullptr);
  EXPECT_EQ(wake->wait(1), BusWake::Woken::Timeout);
  send("org.example.Other", "JobCreated");
  EXPECT_EQ(wake->wait(1), BusWake::Woken::Timeout);
  send("org.cups.cupsd.Notifier", "JobCreated");
  EXPECT_EQ(wake->wait(30), BusWake::Woken::Event);
  // The word that came is taken once.
  EXPECT_EQ(wake->wait(1), BusWake::Woken::Timeout);
}

// A stop signal that comes while it waits, or came before, ends the wait and is taken, so that the
// agent ends by its own hand and not by the signal's.
TEST_F(NotifierBus, AStopSignalEndsTheWaitAndIsTaken) {
  std::unique_ptr<BusWake> wake = openBusWake(HOST_BUS_WAKE_MODULE_PATH, stops_, &error_);
  ASSERT_NE(wake, nullptr);
  kill(getpid(), SIGUSR2);
  EXPECT_EQ(wake->wait(30), BusWake::Woken::Stop);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGUSR2));
}

TEST(BusWake, NoBusIsNoWake) {
  const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
  setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/print-dialog-test-bus", 1);
  sigset_t stops;
  sigemptyset(&stops);
  std::string error;
  EXPECT_EQ(openBusWake(HOST_BUS_WAKE_MODULE_PATH, stops, &error), nullptr);
  EXPECT_EQ(error, "");
  if (kept) {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", kept->c_str(), 1);
  } else {
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }
}

// Without its module the agent still runs, at the spooler's interval, and is told why.
TEST(BusWake, AMissingModuleIsToldAndIsNoWake) {
  sigset_t stops;
  sigemptyset(&stops);
  std::string error;
  EXPECT_EQ(openBusWake("/nonexistent/print-dialog-wake.so", stops, &error), nullptr);
  EXPECT_EQ(error, "the bus wake module /nonexistent/print-dialog-wake.so is missing");
}

}  // namespace
}  // namespace host
