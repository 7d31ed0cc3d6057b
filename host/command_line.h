// print-dialog's command line:
//   print-dialog [--bundle DIR] [--ppd FILE] [--settings FILE | --no-settings-ticket]
//                [--ticket-out FILE] [--script FILE|-] [-e ACTION]... | --window
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace host {

struct Options {
  std::string bundlePath;
  std::string ppdPath;
  std::optional<std::string> settingsPath;  // a ticket to start from
  bool noSettingsTicket = false;            // a session without a print-settings ticket
  std::optional<std::string> ticketOut;     // where the sent job's ticket goes
  std::optional<std::string> scriptPath;    // "-" for standard input
  std::optional<std::string> cupsQueue;     // the CUPS queue the printed job goes to
  std::optional<std::string> documentPath;  // what that job prints; only with cupsQueue
  std::vector<std::string> actions;         // -e, in order
  bool window = false;                      // the dialog as a desktop window, driven by mouse and keys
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

}  // namespace host
