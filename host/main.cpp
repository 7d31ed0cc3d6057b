// print-dialog: the Print dialog of an application, with the Accounting extension in it.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>

#include "program.h"
#include "standard_output.h"
#include "window_module.h"

namespace {

// The folder the program is in, wherever it was called from: what is built with it is found from there.
std::filesystem::path programFolder(const char* argv0) {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) program = std::filesystem::absolute(argv0, error);
  return program.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the user's file-size limit fails and is reported, instead of killing the program
  // halfway through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::filesystem::path folder = programFolder(argv[0]);
  host::Defaults defaults;
  // The bundle built beside the program: build/bin/print-dialog and build/Accounting.plugin.
  defaults.bundlePath = (folder.parent_path() / "Accounting.plugin").string();
  defaults.ppdPath = HOST_EXAMPLES_DIR "/orvan.ppd";
  defaults.helpBundlePath = HOST_EXAMPLES_DIR "/PrinterHelp.bundle";
  // The window's module, built with the program: build/lib/print-dialog-window.so.
  defaults.openWindow = host::windowOpenerFromModule((folder / HOST_WINDOW_MODULE).lexically_normal().string());
  defaults.textsBundlePath = HOST_RESOURCES_DIR "/PrintDialog.bundle";
  // The agent's notifications of released jobs: build/lib/print-dialog-notify.so.
  defaults.notificationModulePath = (folder / HOST_NOTIFICATION_MODULE).lexically_normal().string();
  // The agent's ear for the spooler on the system bus: build/lib/print-dialog-wake.so.
  defaults.busWakeModulePath = (folder / HOST_BUS_WAKE_MODULE).lexically_normal().string();
  std::vector<std::string> args(argv + 1, argv + argc);
  host::DescriptorOutput descriptor(STDOUT_FILENO);
  host::occupyClosedStandardDescriptors();
  std::ostream out(&descriptor);
  const int status = host::runPrintDialog(args, defaults, {std::cin, isatty(STDIN_FILENO) != 0, out, std::cerr});
  return host::statusAfterOutput(out, descriptor, status, std::cerr);
}
