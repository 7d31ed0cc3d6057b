// print-dialog's command line:
//   print-dialog [--bundle DIR] [--ppd FILE] [--settings FILE | --no-settings-ticket]
//                [--ticket-out FILE] [--script FILE|-] [-e ACTION]... [--language LANG] | --window
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog/printers.h"
#include "spooler/destination.h"

namespace host {

struct Options {
  std::string bundlePath;
  std::string ppdPath;
  std::optional<std::string> settingsPath;        // a ticket to start from
  bool noSettingsTicket = false;                  // a session without a print-settings ticket
  std::optional<std::string> ticketOut;           // where the sent job's ticket goes
  std::optional<std::string> scriptPath;          // "-" for standard input
  std::optional<std::string> cupsQueue;           // the CUPS queue the printed job goes to, as given
  std::optional<std::string> cupsServer;          // the spooler it is on, HOST[:PORT] or a socket's path
  std::optional<SpoolerDestination> destination;  // the two read together; set with cupsQueue
  bool ppdFromQueue = false;                      // no --ppd with --cups-queue: the queue's own PPD decides
  std::optional<std::string> documentPath;        // what that job prints; only with cupsQueue
  std::vector<std::string> actions;               // -e, in order
  std::optional<std::string> language;            // the language the dialog speaks, over the environment's
  bool window = false;                            // the dialog as a desktop window, driven by mouse and keys
  bool help = false;
};

struct CommandLine {
  std::optional<Options> options;
  std::string error;  // set when options is not
};

// args without the program name. The defaults fill what the command line leaves out.
CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& defaultBundle,
                             const std::string& defaultPPD);

std::string usage();
// --help: the usage, what each option does, the actions and the exit statuses.
std::string helpText();

// The command line's printer: --ppd's, named for its file, or the --cups-queue, named for the queue.
// A job printed goes to the --cups-queue when there is one; without --ppd the queue's own PPD decides.
Printer commandLinePrinter(const Options& options);

}  // namespace host
