#include "command_line.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "driver/languages.h"
#include "output.h"
#include "scenario/actions.h"
#include "spooler/connection.h"

namespace host {
namespace {

// An option that takes a value, as "--ppd FILE" or "--ppd=FILE".
struct ValueOption {
  const char* name;
  std::optional<std::string> Options::*field;
};

}  // namespace

std::string usage() {
  return "usage: print-dialog [--bundle DIR] [--ppd FILE] [--settings FILE | --no-settings-ticket]\n"
         "                    [--ticket-out FILE] [--script FILE|-] [-e ACTION]...\n"
         "                    [--cups-queue NAME[@HOST[:PORT]] [--cups-server HOST[:PORT]] [--document FILE]]\n"
         "                    [--language LANG] [--window]\n"
         "       print-dialog --agent [--agent-jobs N] [--agent-wait SECONDS] [--cups-server HOST[:PORT]]\n"
         "                    [--bundle DIR] [--settings FILE] [--script FILE] [-e ACTION]... [--window]\n";
}

std::string helpText() {
  return usage() +
         "\n"
         "The Print dialog of an application with the Accounting extension in it, driven by actions.\n"
         "\n"
         "options:\n"
         "  --bundle DIR           the extension to load (default: the Accounting.plugin built beside the program)\n"
         "  --ppd FILE             the selected printer's PPD (default: the --cups-queue's own, or else the sample\n"
         "                         Orvan printer)\n"
         "  --settings FILE        a print-settings ticket to start from, as --ticket-out writes it\n"
         "  --no-settings-ticket   a print session without a print-settings ticket\n"
         "  --ticket-out FILE      where the sent job's ticket goes (a property list)\n"
         "  --script FILE|-        actions from FILE, or from standard input\n"
         "  -e ACTION              one action; may be given more than once, runs before --script\n"
         "  --cups-queue NAME      also send the printed job to the CUPS queue NAME (NAME@HOST[:PORT]: on that\n"
         "                         server), with the ticket's accounting identifiers as its job-accounting-user-id\n"
         "                         and job-account-id; the queue's PPD is the printer's unless --ppd names one.\n"
         "                         The spooler is given " +
         std::to_string(kSpoolerTimeoutSeconds) +
         " seconds to accept the connection and for each answer;\n"
         "                         identifiers go to a spooler on another machine only encrypted, to trusted\n"
         "                         credentials\n"
         "  --cups-server HOST[:PORT]  the spooler of --cups-queue (default: CUPS_SERVER, client.conf, this machine)\n"
         "  --document FILE        the document sent with --cups-queue (default: examples/page.txt)\n"
         "  --language LANG        the language the dialog speaks (de, fr, fr_CA.UTF-8, or a list such as fr:de),\n"
         "                         over LANGUAGE, LC_ALL, LC_MESSAGES and LANG; C or POSIX: English; one the\n"
         "                         extension lacks gives its own region's\n"
         "  --window               open the dialog as a desktop window, driven by the mouse and the keyboard\n"
         "                         instead of by actions; the same lines are printed as it is used\n"
         "  --agent                the accounting agent: for each job of this user that a queue served by the\n"
         "                         extension holds, a Print dialog (with the dialog options given: --window, or\n"
         "                         --script/-e); Print releases the job with its identifiers, Cancel cancels it,\n"
         "                         closing leaves it held. One line a job: agent: QUEUE-ID held|released|\n"
         "                         cancelled|left held|dialog failed (...). Runs until SIGTERM, SIGINT or SIGHUP\n"
         "  --agent-jobs N         the agent stops after N dialogs\n"
         "  --agent-wait SECONDS   the longest the agent waits between two questions to a spooler that answers\n"
         "                         at once (default: the interval the spooler names)\n"
         "  -h, --help             this text\n"
         "With neither -e nor --script the actions come from standard input, with a prompt at a terminal.\n"
         "\n" +
         actionList() +
         "\n"
         "exit status: 0 done; 1 a bad action, or a settings ticket or script that cannot be read;\n"
         "2 a bad command line, or a --document that cannot be used; 3 the bundle could not be loaded; 4 the dialog "
         "left platform objects behind;\n"
         "5 the spooler could not be reached or did not take the job (--window: the user cancelled after such a job);\n"
         "6 standard output could not be written (when nothing before had failed); 7 --window: no window could be\n"
         "opened (no display), or the display went away while it was open.\n";
}

namespace {

// Why the agent's options do not go together, or "".
std::string agentProblem(const Options& options, bool ppdGiven) {
  if (!options.agent) {
    if (options.agentJobs) return "--agent-jobs needs --agent";
    if (options.agentWaitSeconds) return "--agent-wait needs --agent";
    if (options.heldJob && !options.cupsQueue) return "--held-job needs --cups-queue";
    if (options.heldJob && ppdGiven) return "--held-job takes the queue's own PPD, not --ppd";
    return "";
  }
  if (options.cupsQueue || options.heldJob)
    return "--agent finds the queues and jobs itself; --cups-queue cannot be given";
  if (ppdGiven) return "--agent takes each queue's own PPD; --ppd cannot be given";
  if (options.ticketOut || options.documentPath)
    return "--agent prints nothing of its own; --ticket-out and --document cannot be given";
  if (options.scriptPath && *options.scriptPath == "-")
    return "--agent runs one dialog after another; they cannot share standard input as --script -";
  return "";
}

// The agent's command line without its own options: what each of its dialogs is run with.
std::vector<std::string> dialogArguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--agent" || arg.rfind("--agent-jobs=", 0) == 0 || arg.rfind("--agent-wait=", 0) == 0) continue;
    if (arg == "--agent-jobs" || arg == "--agent-wait") {
      ++i;
      continue;
    }
    kept.push_back(arg);
    // An action is passed on as it stands, whatever it looks like.
    if (arg == "-e" && i + 1 < args.size()) kept.push_back(args[++i]);
  }
  return kept;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args, const std::string& defaultBundle,
                             const std::string& defaultPPD) {
  CommandLine result;
  Options options;
  std::optional<std::string> bundle;
  std::optional<std::string> ppd;
  const ValueOption optional[] = {
      {"--settings", &Options::settingsPath},  {"--ticket-out", &Options::ticketOut},
      {"--script", &Options::scriptPath},      {"--cups-queue", &Options::cupsQueue},
      {"--cups-server", &Options::cupsServer}, {"--document", &Options::documentPath},
      {"--language", &Options::language},
  };
  // Counts, each a whole number of 1 or more.
  struct CountOption {
    const char* name;
    std::optional<int> Options::*field;
  };
  const CountOption counts[] = {{"--agent-jobs", &Options::agentJobs},
                                {"--agent-wait", &Options::agentWaitSeconds},
                                {"--held-job", &Options::heldJob}};

  for (size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    if (name.rfind("--", 0) == 0) {
      if (size_t equals = name.find('='); equals != std::string::npos) {
        inlineValue = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
    }
    // The option's value: after "=", or the next argument.
    auto takeValue = [&](std::string* value) -> bool {
      if (inlineValue) {
        *value = *inlineValue;
      } else if (i + 1 < args.size()) {
        *value = args[++i];
      } else {
        result.error = name + " needs a value";
        return false;
      }
      if (value->empty()) {
        result.error = name + " needs a value";
        return false;
      }
      return true;
    };
    auto once = [&](const std::optional<std::string>& slot) -> bool {
      if (slot) result.error = name + " is given twice";
      return !slot;
    };

    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name == "--no-settings-ticket" || name == "--window" || name == "--agent") {
      if (inlineValue) {
        result.error = name + " takes no value";
        return result;
      }
      bool Options::*flag = name == "--window"  ? &Options::window
                            : name == "--agent" ? &Options::agent
                                                : &Options::noSettingsTicket;
      options.*flag = true;
      continue;
    }
    bool counted = false;
    for (const CountOption& option : counts) {
      if (name != option.name) continue;
      counted = true;
      std::string value;
      if (options.*option.field) {
        result.error = name + " is given twice";
        return result;
      }
      if (!takeValue(&value)) return result;
      char* end = nullptr;
      errno = 0;
      long number = std::strtol(value.c_str(), &end, 10);
      if (*end || errno || number < 1 || number > 1000000 || !std::isdigit(static_cast<unsigned char>(value[0]))) {
        result.error = name + " takes a whole number from 1 to 1000000, not " + quotedExcerpt(value);
        return result;
      }
      options.*option.field = static_cast<int>(number);
    }
    if (counted) continue;
    if (name == "-e") {
      if (i + 1 >= args.size()) {
        result.error = "-e needs an action";
        return result;
      }
      options.actions.push_back(args[++i]);
      continue;
    }
    if (name == "--bundle" || name == "--ppd") {
      std::optional<std::string>& slot = name == "--bundle" ? bundle : ppd;
      std::string value;
      if (!once(slot) || !takeValue(&value)) return result;
      slot = value;
      continue;
    }
    bool known = false;
    for (const ValueOption& option : optional) {
      if (name != option.name) continue;
      known = true;
      std::string value;
      if (!once(options.*option.field) || !takeValue(&value)) return result;
      options.*option.field = value;
    }
    if (known) continue;
    result.error = name.rfind("-", 0) == 0 && name.size() > 1 ? "unknown option " + name
                                                              : "unexpected argument " + quotedExcerpt(name);
    return result;
  }

  if (options.settingsPath && options.noSettingsTicket) {
    result.error = "--settings and --no-settings-ticket exclude each other";
    return result;
  }
  // A name no queue can have is told now, not after the whole dialog ran.
  if (options.cupsQueue) {
    options.destination = parseDestination(*options.cupsQueue, options.cupsServer.value_or(""), &result.error);
    if (!options.destination) return result;
  }
  // C and POSIX name no language, as in the environment: the dialog speaks English.
  if (options.language && platform::driver::languagesNamedBy(*options.language).empty() &&
      !platform::driver::namesOnlyTheCLocale(*options.language)) {
    result.error = "--language " + quotedExcerpt(*options.language) +
                   " names no language: give a language code such as de or fr, with a region if wanted (fr_CA)";
    return result;
  }
  if (options.window && (options.scriptPath || !options.actions.empty())) {
    result.error = "--window takes its actions from the mouse and the keyboard, not from --script or -e";
    return result;
  }
  if (options.documentPath && !options.cupsQueue) {
    result.error = "--document needs --cups-queue";
    return result;
  }
  if (options.cupsServer && !options.cupsQueue && !options.agent) {
    result.error = "--cups-server needs --cups-queue";
    return result;
  }
  if (std::string problem = agentProblem(options, ppd.has_value()); !problem.empty()) {
    result.error = problem;
    return result;
  }
  if (options.agent) options.dialogArgs = dialogArguments(args);
  options.ppdFromQueue = options.cupsQueue && !ppd;
  options.bundlePath = bundle.value_or(defaultBundle);
  options.ppdPath = ppd.value_or(defaultPPD);
  result.options = options;
  return result;
}

Printer commandLinePrinter(const Options& options) {
  if (options.ppdFromQueue) return {options.destination->queue, std::nullopt, options.destination, ""};
  return {std::filesystem::path(options.ppdPath).stem().string(), options.ppdPath, options.destination, ""};
}

}  // namespace host
