#include "printer_dialog.h"

#include "output.h"
#include "program.h"
#include "spooler/job.h"
#include "spooler/queue_check.h"

namespace host {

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
      return checkQueueBeforeSending(*printer_.destination, &fetched_, printSettings, session_.passwords,
                                     session_.errors);
    });
  }
  return runner.run(actions);
}

int PrinterDialog::finish(ScenarioRunner::Result result) {
  if (result == ScenarioRunner::Result::Failed) return kExitBadAction;
  if (result == ScenarioRunner::Result::Refused) return kExitSpoolerError;
  if (result == ScenarioRunner::Result::Sent && printer_.destination &&
      !spoolPrintedJob(*printer_.destination, session_.documentPath, dialog_.printSettings(), session_.passwords,
                       session_.log, session_.errors, session_.document, fetched_.connection())) {
    return kExitSpoolerError;
  }
  return kExitDone;
}

}  // namespace host
