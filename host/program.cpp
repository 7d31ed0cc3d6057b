#include "program.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "agent/agent.h"
#include "agent/dialog_child.h"
#include "agent/held_job_dialog.h"
#include "dialog/bundle_loader.h"
#include "dialog/print_dialog.h"
#include "dialog/printers.h"
#include "driver/languages.h"
#include "driver/ledger.h"
#include "output.h"
#include "printer_dialog.h"
#include "scenario/action_source.h"
#include "scenario/parser.h"
#include "scenario/window_actions.h"
#include "spooler/job.h"
#include "spooler/queue_list.h"
#include "spooler/queue_ppd.h"

namespace host {
namespace {

// Far more than any script written by hand or made by a tool; an endless stream (/dev/zero, the
// output of `yes`) is refused as soon as it passes this, before anything of it is parsed.
constexpr size_t kMaxScriptBytes = 4 * 1024 * 1024;
constexpr const char* kMaxScriptSize = "4 MiB";

// The whole of a script into *text, reading no further than one chunk past the limit; false with
// *error when it passes the limit or cannot be read. named: "the script demo.scn".
bool readScript(std::istream& in, const std::string& named, std::string* text, std::string* error) {
  char chunk[16384];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text->append(chunk, static_cast<size_t>(in.gcount()));
    if (text->size() > kMaxScriptBytes) {
      *error = named + " is larger than " + kMaxScriptSize + ", the most a script may be";
      return false;
    }
  }
  if (in.bad()) {
    *error = "cannot read " + named;
    return false;
  }
  return true;
}

// The actions of -e, then of --script; with neither, of standard input. An error names the first
// line that is not an action.
std::unique_ptr<ActionSource> readActions(const Options& options, Streams streams, std::string* error) {
  if (options.actions.empty() && !options.scriptPath && streams.inIsTerminal) {
    return std::make_unique<TerminalSource>(streams.in, streams.err);
  }
  ScriptParse all = parseCommandLineActions(options.actions);
  if (!all.error.empty()) {
    *error = all.error;
    return nullptr;
  }
  auto append = [&](std::istream& in, const std::string& named, const std::string& source) -> bool {
    std::string text;
    if (!readScript(in, named, &text, error)) return false;
    std::istringstream lines(text);
    ScriptParse script = parseScript(lines, source);
    if (!script.error.empty()) {
      *error = script.error;
      return false;
    }
    all.lines.insert(all.lines.end(), script.lines.begin(), script.lines.end());
    return true;
  };
  if (options.scriptPath && *options.scriptPath != "-") {
    const std::string& path = *options.scriptPath;
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
      *error = "the script " + path + " is a directory";
      return nullptr;
    }
    // A named pipe is read as a file is, bounded the same way, once a writer opens it.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      *error = "cannot read the script " + path;
      return nullptr;
    }
    if (!append(file, "the script " + path, path)) return nullptr;
  } else if (options.scriptPath || options.actions.empty()) {
    if (!append(streams.in, "the script on standard input", "stdin")) return nullptr;
  }
  return std::make_unique<ScriptSource>(std::move(all.lines));
}

// The print-settings ticket the session starts with: read from --settings, none with
// --no-settings-ticket, a fresh one otherwise. Items of the file the ticket cannot hold are named on err.
bool makePrintSettings(const Options& options, OwnedTicket* ticket, std::ostream& err, std::string* error) {
  if (options.noSettingsTicket) return true;
  // A held job's dialog starts from the settings its queue's last released job had.
  if (!options.settingsPath && options.heldJob) {
    *ticket = savedQueueSettings(options.destination->queue, err);
    return true;
  }
  if (!options.settingsPath) {
    *ticket = OwnedTicket(platform::driver::createTicket());
    return true;
  }
  std::string message;
  std::vector<std::string> leftOut;
  std::optional<PMTicketRef> loaded = platform::driver::loadTicket(*options.settingsPath, &message, &leftOut);
  if (!loaded) {
    *error = "cannot read the settings ticket " + *options.settingsPath + ": " + message;
    return false;
  }
  for (const std::string& item : leftOut) tellError(err, "the settings ticket " + *options.settingsPath + ": " + item);
  *ticket = OwnedTicket(*loaded);
  return true;
}

// The dialog as a desktop window: one Print dialog after another, for each printer the user chooses,
// the print-settings ticket handed on from one to the next. The first printer is the command line's.
int runWindow(const Defaults& defaults, const DialogSession& session, const Printer& commandLine,
              OwnedTicket printSettings) {
  std::string listError;
  std::vector<Printer> printers = dialogPrinters(commandLine, spoolerQueues("", kWindowQueueListSeconds, &listError));
  std::string error;
  std::unique_ptr<WindowActions> window = defaults.openWindow(printers, session.errors, &error);
  if (!window) {
    tellError(session.errors, "cannot open the window: " + error);
    return kExitNoWindow;
  }
  if (!listError.empty()) {
    tellNote(session.errors,
             "the window offers the command line's printer alone, without the spooler's other queues: " + listError);
  }
  // A password the spooler asks for is asked in the window, for the PPDs and the job alike. A job the
  // spooler does not take leaves the user in the dialog: the same printer's dialog opens again from the
  // settings the job had and the PPD it was made with, with the reason over it, to print again or cancel. A file read
  // for the failed job is opened afresh for the next; a pipe gives its document once, so what it gives is kept and the
  // next job sends it again, or, when it could not be kept, the user is told at once that printing again
  // cannot send it.
  if (session.document && session.document->isPipe()) session.document->keepWhatThePipeGives();
  PasswordSource* windowPasswords = window->passwords();
  DialogSession current{
      session.extension, session.helpBundlePath, session.textsBundlePath,
      session.ticketOut, session.documentPath,   session.document,
      session.log,       session.errors,         windowPasswords ? *windowPasswords : session.passwords};
  // The command line's queue is asked for its PPD once the window is there to ask for a password, before
  // any dialog shows; a printer chosen later, or that queue chosen again, is asked by the window.
  QueuePPD ppd;
  if (!commandLine.ppdPath && !fetchCommandLineQueue(commandLine, current.passwords, &ppd, session.errors))
    return kExitSpoolerError;
  bool jobFailed = false;  // and no job has been printed since
  size_t chosen = 0;
  while (true) {
    PrinterDialog dialog(current, printers[chosen], std::move(printSettings), std::move(ppd));
    window->show(dialog.dialog());
    ScenarioRunner::Result result = dialog.run(*window);
    if (std::optional<size_t> next = window->takeChosenPrinter()) {
      printSettings = dialog.dialog().takePrintSettings();
      chosen = *next;
      ppd = window->takeFetchedPPD();
      continue;
    }
    int status = dialog.finish(result);
    if (status == kExitSpoolerError && !dialog.jobFailure().empty()) {
      session.log.line("job: failed");
      std::string reason = dialog.jobFailure();
      if (current.document && current.document->isPipe()) {
        std::string usedUp;
        if (!current.document->giveAgain(&usedUp)) {
          tellError(session.errors, usedUp);
          reason += "\n" + usedUp;
        }
      } else {
        current.document = nullptr;
      }
      window->jobFailed(reason);
      printSettings = dialog.dialog().takePrintSettings();
      ppd = dialog.takeFetched();
      jobFailed = true;
      continue;
    }
    // Cancelled after a job that failed: the job the user printed is not printed, as the status says.
    if (status == kExitDone && jobFailed && result == ScenarioRunner::Result::Cancelled) return kExitSpoolerError;
    return status;
  }
}

int runAgentOf(const Options& options, const Defaults& defaults, Streams streams) {
  AgentSetup setup;
  std::string error;
  if (options.cupsServer) {
    std::optional<SpoolerDestination> server = parseDestination("agent", *options.cupsServer, &error);
    if (!server) {
      tellError(streams.err, error);
      return kExitBadCommandLine;
    }
    setup.spooler = *server;
  }
  setup.program = thisProgram();
  setup.childArgs = options.dialogArgs;
  setup.jobs = options.agentJobs;
  setup.waitSeconds = options.agentWaitSeconds;
  setup.helpBundlePath = defaults.helpBundlePath;
  setup.textsBundlePath = defaults.textsBundlePath;
  setup.notificationModulePath = defaults.notificationModulePath;
  setup.busWakeModulePath = defaults.busWakeModulePath;
  Log log(streams.out);
  return runAgent(setup, log, streams.err);
}

int runDialog(const Options& options, const Defaults& defaults, Streams streams) {
  if (options.agent) return runAgentOf(options, defaults, streams);
  std::string error;
  std::unique_ptr<ActionSource> source;
  if (!options.window) {
    source = readActions(options, streams, &error);
    if (!source) {
      tellError(streams.err, error);
      return kExitBadAction;
    }
  } else if (!defaults.openWindow) {
    tellError(streams.err, "this program was built without windows; --window cannot be used");
    return kExitNoWindow;
  }
  // The language asked for holds for this dialog only; the next one listens to the environment again.
  struct LanguageChoice {
    explicit LanguageChoice(const std::optional<std::string>& language) {
      if (language) platform::driver::preferLanguages(platform::driver::languagesNamedBy(*language));
    }
    ~LanguageChoice() { platform::driver::preferEnvironmentLanguages(); }
  } languageChoice(options.language);
  Printer printer = commandLinePrinter(options);
  // The document is looked at before the spooler is asked and the dialog opens: a document that cannot
  // be printed would otherwise be told only after the whole dialog ran. A pipe is opened without waiting
  // for its writer, which is waited for, bounded, when the job is sent.
  const std::string documentPath = options.documentPath.value_or(defaultDocument());
  std::unique_ptr<JobDocument> document;
  if (options.cupsQueue || options.window) {
    document = JobDocument::open(documentPath, &error);
    if (!document && options.documentPath) {
      tellError(streams.err, "--document " + quotedExcerpt(documentPath) + " cannot be used: " + error);
      return kExitBadCommandLine;
    }
  }
  // The printer is the queue: its own PPD decides whether the extension serves it.
  // The window asks for it once it is open, so that a password the spooler wants is asked in a window.
  QueuePPD queuePPD;
  TerminalPasswordSource passwords;  // one for the PPD and the job, so that the password is asked once
  if (!printer.ppdPath && !options.window && !fetchCommandLineQueue(printer, passwords, &queuePPD, streams.err))
    return kExitSpoolerError;
  OwnedTicket printSettings;
  if (!makePrintSettings(options, &printSettings, streams.err, &error)) {
    tellError(streams.err, error);
    return kExitBadAction;
  }
  // The extension outlives the dialog: its code must be loaded while the window goes.
  std::unique_ptr<LoadedExtension> extension = LoadedExtension::load(options.bundlePath, &error);
  if (!extension) {
    tellError(streams.err, "cannot load the extension: " + error);
    return kExitBundleNotLoaded;
  }
  Log log(streams.out);
  const DialogSession session{*extension,
                              defaults.helpBundlePath,
                              defaults.textsBundlePath,
                              options.ticketOut,
                              documentPath,
                              document.get(),
                              log,
                              streams.err,
                              passwords};
  if (options.heldJob) {
    return runHeldJobDialog(session, printer, std::move(printSettings), std::move(queuePPD), source.get(),
                            options.window ? &defaults.openWindow : nullptr, *options.heldJob);
  }
  if (options.window) return runWindow(defaults, session, printer, std::move(printSettings));
  PrinterDialog dialog(session, printer, std::move(printSettings), std::move(queuePPD));
  return dialog.finish(dialog.run(*source));
}

}  // namespace

int runPrintDialog(const std::vector<std::string>& args, const Defaults& defaults, Streams streams) {
  CommandLine commandLine = parseCommandLine(args, defaults.bundlePath, defaults.ppdPath);
  if (!commandLine.options) {
    tellError(streams.err, commandLine.error);
    streams.err << usage();
    return kExitBadCommandLine;
  }
  if (commandLine.options->help) {
    streams.out << helpText();
    return kExitDone;
  }

  platform::driver::LedgerSnapshot before = platform::driver::readLedger();
  int status = runDialog(*commandLine.options, defaults, streams);
  std::vector<std::string> leftBehind = platform::driver::ledgerDifference(before, platform::driver::readLedger());
  if (!leftBehind.empty()) {
    tellError(streams.err, "the dialog left platform objects behind:");
    for (const std::string& line : leftBehind) streams.err << "  " << line << '\n';
    if (status == kExitDone) status = kExitObjectsLeftBehind;
  }
  return status;
}

}  // namespace host
