#include "agent/release_notification.h"

#include <gtest/gtest.h>

#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::TempDir;

// A module missing or damaged: each release says why no notification was shown, and nothing is run.
TEST(ReleaseNotifications, AModuleThatCannotBeLoadedIsToldEachTime) {
  TempDir dir;
  const std::string other = HOST_TEST_BUNDLES_DIR "/Leaky.plugin/Contents/MacOS/Leaky";
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.file("print-dialog-notify.so"),
       "the notification module " + dir.file("print-dialog-notify.so") + " is missing"},
      {dir.write("text.so", "no module\n"),
       "the notification module " + dir.file("text.so") + " is not an executable of this system (no ELF header)"},
      {other, "the file " + other + " is not the notification module: it has no " + kNotifierModuleEntryName},
  };
  for (const auto& c : cases) {
    ReleaseNotifications notifications(c.path, "");
    for (int release = 0; release < 2; ++release) {
      std::string error;
      EXPECT_FALSE(notifications.released("report.pdf", "office", &error)) << c.path;
      EXPECT_EQ(error, c.error);
    }
  }
}

}  // namespace
}  // namespace host
