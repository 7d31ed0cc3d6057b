#include "window_module.h"

#include <gtest/gtest.h>

#include <sstream>

#include "dialog/printers.h"
#include "scenario/window_actions.h"
#include "test_support/test_files.h"

namespace host {
namespace {

using platform::testing::TempDir;

// Whatever stands where the module should, the program learns why no window opens, and nothing of the
// file is run.
TEST(WindowModule, RefusesWhatIsNotTheWindowsModule) {
  TempDir dir;
  const std::string leaky = HOST_TEST_BUNDLES_DIR "/Leaky.plugin/Contents/MacOS/Leaky";
  const std::string cutShort = HOST_TEST_BUNDLES_DIR "/CutShort.plugin/Contents/MacOS/Leaky";
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.file("print-dialog-window.so"), "the window module " + dir.file("print-dialog-window.so") + " is missing"},
      {dir.write("text.so", "no module, only text\n"),
       "the window module " + dir.file("text.so") + " is not an executable of this system (no ELF header)"},
      {dir.path(), "the window module " + dir.path() + " is a folder, a pipe or a device, not a file"},
      {cutShort, "the window module " + cutShort + " is cut short: it declares "},
      {leaky, "the file " + leaky + " is not the window module: it has no print_dialog_open_window"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(loadWindowModule(c.path, &error), nullptr) << c.path;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(WindowModule, OpenerSaysWhyNoWindowOpens) {
  TempDir dir;
  std::string error;
  std::ostringstream errors;
  WindowOpener open = windowOpenerFromModule(dir.file("print-dialog-window.so"));
  EXPECT_EQ(open({}, errors, &error), nullptr);
  EXPECT_EQ(error, "the window module " + dir.file("print-dialog-window.so") + " is missing");
  EXPECT_EQ(errors.str(), "");
}

// The module built with the program answers to the name the program looks for.
TEST(WindowModule, LoadsTheBuiltModule) {
  std::string error;
  EXPECT_NE(loadWindowModule(HOST_WINDOW_MODULE_PATH, &error), nullptr) << error;
}

}  // namespace
}  // namespace host
