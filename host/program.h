// print-dialog as a function of its command line and its three streams, so that tests can run it
// whole in their own process.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"

namespace host {

// Exit statuses.
enum ExitStatus {
  kExitDone = 0,
  kExitBadAction = 1,  // a bad action, or a settings ticket or script that cannot be read
  kExitBadCommandLine = 2,
  kExitBundleNotLoaded = 3,
  kExitObjectsLeftBehind = 4,
  kExitSpoolerError = 5,      // the spooler could not be reached or did not take the job (in the window:
                              // the user cancelled after such a job, having printed none since)
  kExitOutputNotWritten = 6,  // standard output could not be written, and nothing before had failed
  kExitNoWindow = 7           // --window: no window could be opened, or the display went away
};

class WindowActions;
struct Printer;
// Opens the dialog's desktop window, offering the printers given; nullptr with *error when no window
// can be opened.
using WindowOpener = std::function<std::unique_ptr<WindowActions>(const std::vector<Printer>& printers,
                                                                  std::ostream& errors, std::string* error)>;

struct Defaults {
  std::string bundlePath;              // the extension built beside the program
  std::string ppdPath;                 // the sample Orvan printer
  std::string helpBundlePath;          // the printing system's help bundle
  WindowOpener openWindow;             // empty in a program built without windows
  std::string textsBundlePath;         // the dialog's own texts in each language; empty: English only
  std::string notificationModulePath;  // the agent's notifications of released jobs; empty: none
  std::string busWakeModulePath;       // the agent's ear for the spooler's notifier; empty: none
};

struct Streams {
  std::istream& in;
  bool inIsTerminal;
  std::ostream& out;
  std::ostream& err;
};

// args without the program's name.
int runPrintDialog(const std::vector<std::string>& args, const Defaults& defaults, Streams streams);

}  // namespace host
