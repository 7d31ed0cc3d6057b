#include "printer_dialog.h"

#include <sstream>

#include "output.h"
#include "program.h"
#include "spooler/job.h"
#include "spooler/queue_check.h"

namespace host {
namespace {

// What was told on a stream of errors, for a window to show: each line without the program's prefix.
std::string withoutPrefixes(const std::string& told) {
  const std::string prefix = "print-dialog: ";
  std::istringstream lines(told);
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(prefix)) line.erase(0, prefix.size());
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// Errors told as they come, and kept too, so that a window can show them once the job has failed.
class KeptErrors : public std::streambuf {
 public:
  explicit KeptErrors(std::ostream& errors) : errors_(errors) {}
  std::string text() const { return kept_.str(); }

 private:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* data, std::streamsize size) override {
    errors_.write(data, size);
    kept_.write(data, size);
    return size;
  }
  int sync() override {
    errors_.flush();
    return 0;
  }

  std::ostream& errors_;
  std::ostringstream kept_;
};

}  // namespace

PrinterDialog::PrinterDialog(const DialogSession& session, const Printer& printer, OwnedTicket printSettings,
                             QueuePPD fetched)
    : session_(session),
      printer_(printer),
      fetched_(queuePPD(session, printer, std::move(fetched))),
      dialog_(setup(session, printer, fetched_, std::move(printSettings)), session.errors) {}

QueuePPD PrinterDialog::queuePPD(const DialogSession& session, const Printer& printer, QueuePPD known) {
  if (printer.ppdPath || !printer.destination) return QueuePPD();
  if (known.answered()) return known;
  // A raw queue has no PPD: the extension does not serve it. A fetch that failed already (the window's)
  // is told as this one would be, not asked again.
  QueuePPD fetched = known.error().empty()
                         ? fetchQueuePPD(*printer.destination, kSpoolerTimeoutSeconds, session.passwords)
                         : std::move(known);
  if (!fetched.error().empty())
    tellError(session.errors, "queue " + printer.destination->queue + ": " + fetched.error());
  return fetched;
}

QueuePPD PrinterDialog::takeFetched() {
  QueuePPD kept = std::move(fetched_);
  kept.keepConnection(Connection());
  return kept;
}

DialogSetup PrinterDialog::setup(const DialogSession& session, const Printer& printer, const QueuePPD& fetched,
                                 OwnedTicket printSettings) {
  DialogSetup setup;
  setup.ppdPath = printer.ppdPath.value_or(fetched.path());
  setup.printSettings = std::move(printSettings);
  setup.helpBundlePath = session.helpBundlePath;
  setup.textsBundlePath = session.textsBundlePath;
  return setup;
}

ScenarioRunner::Result PrinterDialog::run(ActionSource& actions) {
  ScenarioRunner runner(session_.extension, dialog_, session_.log, session_.errors, session_.ticketOut);
  // A queue that would refuse the job, or keep its identifiers from the printer, is told of before it goes.
  if (printer_.destination) {
    runner.checkBeforeSending([this](std::optional<PMTicketRef> printSettings) {
      KeptErrors kept(session_.errors);
      std::ostream told(&kept);
      bool goes = checkQueueBeforeSending(*printer_.destination, &fetched_, printSettings, session_.passwords, told);
      if (!goes) jobFailure_ = withoutPrefixes(kept.text());
      return goes;
    });
  }
  return runner.run(actions);
}

int PrinterDialog::finish(ScenarioRunner::Result result) {
  if (result == ScenarioRunner::Result::Failed) return kExitBadAction;
  if (result == ScenarioRunner::Result::Refused) return kExitSpoolerError;
  if (result == ScenarioRunner::Result::Sent && printer_.destination) {
    KeptErrors kept(session_.errors);
    std::ostream told(&kept);
    bool taken = spoolPrintedJob(*printer_.destination, session_.documentPath, dialog_.printSettings(),
                                 session_.passwords, session_.log, told, session_.document, fetched_.connection());
    if (!taken) {
      jobFailure_ = withoutPrefixes(kept.text());
      return kExitSpoolerError;
    }
  }
  return kExitDone;
}

bool fetchCommandLineQueue(const Printer& printer, PasswordSource& passwords, QueuePPD* ppd, std::ostream& err) {
  *ppd = fetchQueuePPD(*printer.destination, kSpoolerTimeoutSeconds, passwords);
  if (!ppd->error().empty()) {
    tellError(err, "cannot send the job to queue " + printer.destination->queue + ": " + ppd->error());
    return false;
  }
  if (ppd->raw()) {
    tellNote(err, "queue " + printer.destination->queue +
                      " is a raw queue, without a PPD: the printer is not one the extension serves");
  }
  return true;
}

}  // namespace host
