// print-dialog's command line:
//   print-dialog [--bundle DIR] [--ppd FILE] [--settings FILE | --no-settings-ticket]
//                [--ticket-out FILE] [--script FILE|-] [-e ACTION]...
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
  std::vector<std::string> actions;         // -e, in order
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

}  // namespace host
